// W(x) = exp(x²)·erfc(x), the time factor of a potential-step current.
#pragma once

namespace ondrel {

// A continued fraction from |x| = 1.5 up, the power series of erf below; √2 and √π are
// taken as 1.4142136 and 1.7724539, so results agree with the exact function to about 1e-6.
double scaledErfc(double x);

}  // namespace ondrel
