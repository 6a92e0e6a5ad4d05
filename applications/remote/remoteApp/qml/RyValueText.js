.pragma library

// The older kit's value headers: value in fixed-point notation with decimals digits after the
// point, rounded; a fractional count counts by its integer part. The headers have always taken 0
// to 20 digits: another count throws, so that the binding keeps the text it showed.
function fixed(value, decimals) {
    var digits = Math.trunc(decimals)
    if (digits < 0 || digits > 20)
        throw new RangeError("decimals must lie between 0 and 20, not " + decimals)
    return Number(value).toFixed(digits)
}
