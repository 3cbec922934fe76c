// Simpson's rule, for the theories' integrals. Private to the model.
#pragma once

namespace psk::model {

// The integral of f over a..b by Simpson's rule in `intervals` (even)
// pieces: h/3 (f(a) + 4 f(a + h) + 2 f(a + 2h) + ... + f(b)), summed in
// that order.
template <class F>
double Simpson(F f, double a, double b, int intervals) {
    const double h = (b - a) / intervals;
    double sum = f(a) + f(b);
    for (int i = 1; i < intervals; ++i)
        sum += (i % 2 == 1 ? 4 : 2) * f(a + i * h);
    return sum * h / 3;
}

}  // namespace psk::model
