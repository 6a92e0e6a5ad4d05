.pragma library

// What the two overlay sliders (SingleSlider, DoubleSlider) share: the mark pictures of a look and
// the value a fraction of the track stands for. One instance serves both; it keeps no state.

var activemode = 0
var remotemode = 1

var currentValueImages = ["images/slider-value-current.png", "images/slider-remote-value-current.png"]
var newValueImages = ["images/slider-value-new.png", "images/slider-remote-value-new.png"]

function markForMode(images, mode) {
    if (mode === activemode || mode === remotemode)
        return images[mode]
    console.log("Unknown overlay mode asked: " + mode)
    return ""
}

// The handle's fraction of the track for a value; 0 while the track spans nothing, so that the
// handle stays at the left end instead of at an undefined place.
function fraction(value, min, max) {
    return max === min ? 0 : (value - min) / (max - min)
}

// The value at fraction f. A positive step writes whole steps from min, so value and handle agree
// and min + 0 steps stays exact; no step beyond max is written.
function valueAt(f, min, max, stepSize, range) {
    if (stepSize > 0)
        return Math.min(max, min + Math.round(f * (max - min) / stepSize) * stepSize)
    return f * range + min
}

// Whether a press in the drag area lies on a handle. Asked of the handle's area rather than of its
// hover flag: hover reaches only the topmost of two overlapping handles, and the one beneath keeps
// the flag that a press passing through it set, so the flag can report a handle long gone.
function isOver(handleArea, dragArea, mouse) {
    return handleArea.contains(dragArea.mapToItem(handleArea, mouse.x, mouse.y))
}
