// The bounds of the view as the Coordinates dialog shows and reads them, and
// the range a bound is kept in. Independent of the locale and the platform.
#pragma once

// "%10.7f" of `value` into `buffer`, never past `size` bytes: a value whose
// fixed-point text would not fit is shown in exponent form instead, which
// reads back to the same seven decimals of precision.
void FormatBound(double value, char* buffer, unsigned size);

// The longest prefix of `text` (after leading white space) that forms a
// decimal number: optional sign, digits with an optional point and fraction,
// optional exponent. No such prefix gives 0.0; a number beyond the range of a
// double gives the largest finite double of its sign, one too small for it
// gives zero of its sign. Independent of the locale.
double ParseBound(const char* text);

// The largest magnitude a bound of the view may have. Whatever is derived
// from bounds within it stays finite: an extent (at most twice the limit)
// times any 16-bit pointer position (at most 32768 in magnitude), divided by
// a bitmap size of at least one pel, plus a bound, stays below 65537 times
// the limit, far inside the range of a double.
inline constexpr double kBoundLimit = 1e300;

// `value` limited to the range of a bound: beyond -kBoundLimit or
// kBoundLimit it gives that limit.
double LimitBound(double value);
