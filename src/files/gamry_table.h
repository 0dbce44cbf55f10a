// Gamry .DTA files: a header of KEY<TAB>TYPE<TAB>VALUE lines and CURVE tables, read into one table.
#pragma once

#include <string>
#include <string_view>

#include "files/text_import.h"
#include "state/refusal.h"

namespace ondrel {

// Whether the text is a Gamry .DTA file: its first line begins with the key "EXPLAIN", or one
// of its lines is "CURVE<TAB>TABLE" (or CURVE1, CURVE2, ...).
bool isGamryTable(std::string_view text);

// The CURVE tables of a .DTA file as one table. Each table is a line "CURVE<TAB>TABLE" (or
// CURVEn, a count may follow), a line of column names ("Pt T Vf Im ..."), a line of units
// ("# s V vs. Ref. A ...") that joins each name as "Vf (V vs. Ref.)", and rows that start with
// a tab: that empty first field, in whichever of these lines has it, is no column. Dots or
// dashes alone and the overload flags of the Over column ("..........a") are empty fields;
// the decimal mark may be the point or the comma. Several CURVE tables are the cycles
// of the run: their rows stand one table after the other under the columns of the first (a
// name a later table adds is a new column), numbered by a column "Cycle (CURVE table)" 1, 2,
// ... unless the tables hold a Cycle column of their own. Other tables (OCVCURVE) and the
// header lines are passed over, but for SCANRATE (mV/s unless its description names V/s),
// kept as the table's scan rate in V/s. Refused, naming the file, the line and the field, for
// any other field of a row that is no number (text, nan, inf, a number beyond the range of a
// double), and for a file without a CURVE table of rows.
Verdict readGamryTable(std::string_view text, const std::string& file, TextTable& table);

}  // namespace ondrel
