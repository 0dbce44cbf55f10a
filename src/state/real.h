// A double of the shared state that remembers whether anything ever assigned it.
#pragma once

namespace ondrel {

// Reads as 0 in every computation until assigned; the printed lines write an
// unassigned value as nothing at all. The flag never enters the arithmetic:
// the conversion to double yields the stored value, which stays 0 while unset.
class Real {
public:
    constexpr Real() = default;
    constexpr Real(double value) : value_(value), assigned_(true) {}  // NOLINT: assigning a double sets it

    constexpr operator double() const { return value_; }  // NOLINT: reads like a plain double
    constexpr double value() const { return value_; }
    constexpr bool assigned() const { return assigned_; }

    constexpr Real& operator+=(double x) { return *this = value_ + x; }
    constexpr Real& operator-=(double x) { return *this = value_ - x; }
    constexpr Real& operator*=(double x) { return *this = value_ * x; }

private:
    double value_ = 0.0;
    bool assigned_ = false;
};

}  // namespace ondrel
