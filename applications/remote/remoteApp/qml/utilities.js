.pragma library

// Formatting for the QML documents: time codes at 30 frames per second, compact durations, frame
// numbers, decimal file sizes and UTC dates. One instance serves every importer; it keeps no state.

// At least two characters, "0" in front.
function addLeadingZero(str) {
    return padZeros(str, 2)
}

// At least size characters, "0" in front; a longer text is never cut.
function padZeros(num, size) {
    var s = num + ""
    while (s.length < size)
        s = "0" + s
    return s
}

// "h:mm:ss:ff"; the hours are neither padded nor limited.
function frameNumberToTimestamp(framenumber) {
    var frames_per_second = 30
    function zpad(n) {
        return n >= 10 ? "" + n : "0" + n
    }
    var hours = Math.floor(framenumber / (frames_per_second * 3600))
    framenumber = framenumber - hours * 60 * 60 * frames_per_second
    var minutes = Math.floor(framenumber / (frames_per_second * 60))
    framenumber = framenumber - minutes * 60 * frames_per_second
    var seconds = Math.floor(framenumber / frames_per_second)
    framenumber = framenumber - seconds * frames_per_second
    var frames = framenumber
    return hours + ":" + zpad(minutes) + ":" + zpad(seconds) + ":" + zpad(frames)
}

// The frame count of "h:mm:ss:ff", read from the right (missing parts count 0, parts before the
// last four are ignored); -1 when a part does not start with a number.
function timestampToFrameNumber(timestamp) {
    var valid = true
    function checkOK(inVar) {
        var value = parseInt(inVar, 10)
        if (isNaN(value)) {
            valid = false
            return 0
        }
        return value
    }
    var parts = timestamp.split(":")
    var count = parts.length
    var fields = [0, 0, 0, 0] // frames, seconds, minutes, hours
    for (var i = 0; i < 4 && i < count && valid; ++i)
        fields[i] = checkOK(parts[count - 1 - i])
    if (!valid)
        return -1
    return fields[0] + 30 * fields[1] + fields[2] * 60 * 30 + fields[3] * 3600 * 30
}

// "h:mm:ss", or "mm:ss" below an hour when hideZeroHours; "+9:59:59" from ten hours on.
function secondsToCompactFormat(seconds, hideZeroHours) {
    var hours = parseInt(seconds / 3600)
    var minutes = parseInt((seconds - hours * 3600) / 60)
    var secs = parseInt(seconds - hours * 3600 - minutes * 60)
    if (hours > 9)
        return "+9:59:59"
    var hoursField = hours > 0 || !hideZeroHours ? hours + ":" : ""
    return hoursField + addLeadingZero(minutes) + ":" + addLeadingZero(secs)
}

// A frame number as seven characters, "0" in front; a longer one stays whole.
function zeroedFramesFormat(number) {
    var s = number.toString()
    while (s.length < 7)
        s = "0" + s
    return s
}

// "<size> <unit>" in decimal units, one decimal from the kilobyte on; styledText (any value given)
// puts the number in bold for a rich-text label.
function sizeFormat(bytes, styledText) {
    var converted = convertSize(bytes)
    var decimals = converted.suffix === "B" ? 0 : 1
    var number = converted.size.toFixed(decimals)
    if (styledText !== undefined)
        number = "<strong>" + number + "</strong>"
    return number + " " + converted.suffix
}

// The largest decimal unit up to the terabyte in which bytes make at least 1.
function convertSize(bytes) {
    var suffixes = [qsTr("B"), qsTr("KB"), qsTr("MB"), qsTr("GB"), qsTr("TB")]
    for (var i = 4; i >= 0; --i) {
        var v = bytes / Math.pow(1000, i)
        if (v >= 1)
            return { size: v, suffix: suffixes[i] }
    }
    return { size: bytes, suffix: "B" }
}

// A Date whose local fields (hours, day and so on) read the UTC wall-clock time of the timestamp
// (milliseconds since the epoch). Made from the UTC fields, so that it holds on the day of a
// daylight-saving change too, where shifting by the offset of one instant would be an hour off.
// A UTC time that the local clock skips at the change reads an hour later.
function utcDate(timestamp) {
    var utc = new Date(timestamp)
    return new Date(utc.getUTCFullYear(), utc.getUTCMonth(), utc.getUTCDate(), utc.getUTCHours(),
                    utc.getUTCMinutes(), utc.getUTCSeconds(), utc.getUTCMilliseconds())
}
