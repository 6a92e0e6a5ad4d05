import QtQuick 2.4
import QtTest 1.2
import "qrc:/utilities.js" as Utilities

// The shared formatting script: time codes, durations, frame numbers, sizes and UTC dates, and
// the script errors of arguments of the wrong kind. Runs with TZ=America/New_York.
TestCase {
    name: "utilities"

    function test_formats_data() {
        return [
            { tag: "frameNumberToTimestamp 0", f: "frameNumberToTimestamp", args: [0], result: "0:00:00:00" },
            { tag: "frameNumberToTimestamp 1799", f: "frameNumberToTimestamp", args: [1799], result: "0:00:59:29" },
            { tag: "frameNumberToTimestamp 108000", f: "frameNumberToTimestamp", args: [108000], result: "1:00:00:00" },
            { tag: "frameNumberToTimestamp 1234567", f: "frameNumberToTimestamp", args: [1234567], result: "11:25:52:07" },
            { tag: "frameNumberToTimestamp 400 h", f: "frameNumberToTimestamp", args: [400 * 108000 + 31], result: "400:00:01:01" },
            { tag: "timestampToFrameNumber 11:25:52:07", f: "timestampToFrameNumber", args: ["11:25:52:07"], result: 1234567 },
            { tag: "timestampToFrameNumber 1:00", f: "timestampToFrameNumber", args: ["1:00"], result: 30 },
            { tag: "timestampToFrameNumber 5", f: "timestampToFrameNumber", args: ["5"], result: 5 },
            { tag: "timestampToFrameNumber five parts", f: "timestampToFrameNumber", args: ["1:2:3:4:5"], result: 221525 },
            { tag: "timestampToFrameNumber a:00", f: "timestampToFrameNumber", args: ["a:00"], result: -1 },
            { tag: "timestampToFrameNumber empty", f: "timestampToFrameNumber", args: [""], result: -1 },
            { tag: "timestampToFrameNumber 12abc", f: "timestampToFrameNumber", args: ["12abc:1.5"], result: 361 },
            { tag: "timestampToFrameNumber sign", f: "timestampToFrameNumber", args: ["1:-2"], result: 28 },
            { tag: "secondsToCompactFormat 125", f: "secondsToCompactFormat", args: [125], result: "0:02:05" },
            { tag: "secondsToCompactFormat 125 hidden hours", f: "secondsToCompactFormat", args: [125, true], result: "02:05" },
            { tag: "secondsToCompactFormat 3725 hidden hours", f: "secondsToCompactFormat", args: [3725, true], result: "1:02:05" },
            { tag: "secondsToCompactFormat 35999", f: "secondsToCompactFormat", args: [35999], result: "9:59:59" },
            { tag: "secondsToCompactFormat 36000", f: "secondsToCompactFormat", args: [36000], result: "+9:59:59" },
            { tag: "secondsToCompactFormat 59.9", f: "secondsToCompactFormat", args: [59.9], result: "0:00:59" },
            { tag: "zeroedFramesFormat 42", f: "zeroedFramesFormat", args: [42], result: "0000042" },
            { tag: "zeroedFramesFormat 0", f: "zeroedFramesFormat", args: [0], result: "0000000" },
            { tag: "zeroedFramesFormat 1234567", f: "zeroedFramesFormat", args: [1234567], result: "1234567" },
            { tag: "zeroedFramesFormat 12345678", f: "zeroedFramesFormat", args: [12345678], result: "12345678" },
            { tag: "padZeros 7 3", f: "padZeros", args: [7, 3], result: "007" },
            { tag: "padZeros 1234 2", f: "padZeros", args: ["1234", 2], result: "1234" },
            { tag: "addLeadingZero 5", f: "addLeadingZero", args: [5], result: "05" },
            { tag: "sizeFormat 0", f: "sizeFormat", args: [0], result: "0 B" },
            { tag: "sizeFormat 999", f: "sizeFormat", args: [999], result: "999 B" },
            { tag: "sizeFormat 1000", f: "sizeFormat", args: [1000], result: "1.0 KB" },
            { tag: "sizeFormat 1536000", f: "sizeFormat", args: [1536000], result: "1.5 MB" },
            { tag: "sizeFormat styled", f: "sizeFormat", args: [1536000, true], result: "<strong>1.5</strong> MB" },
            { tag: "sizeFormat styled false", f: "sizeFormat", args: [5, false], result: "<strong>5</strong> B" },
            { tag: "sizeFormat 999999", f: "sizeFormat", args: [999999], result: "1000.0 KB" },
            { tag: "sizeFormat 2.5 PB", f: "sizeFormat", args: [2.5e15], result: "2500.0 TB" },
            { tag: "sizeFormat 7 GB", f: "sizeFormat", args: [7e9], result: "7.0 GB" }
        ]
    }

    function test_formats(data) {
        compare(Utilities[data.f].apply(null, data.args), data.result)
    }

    function test_convert_size_data() {
        return [
            { tag: "999999", bytes: 999999, size: 999.999, suffix: "KB" },
            { tag: "0", bytes: 0, size: 0, suffix: "B" },
            { tag: "negative", bytes: -20, size: -20, suffix: "B" },
            { tag: "half a byte", bytes: 0.5, size: 0.5, suffix: "B" },
            { tag: "1e12", bytes: 1e12, size: 1, suffix: "TB" }
        ]
    }

    function test_convert_size(data) {
        var converted = Utilities.convertSize(data.bytes)
        compare(converted.size, data.size)
        compare(converted.suffix, data.suffix)
    }

    function test_wrong_kinds_fail_as_the_script_does() {
        var failed = false
        try {
            Utilities.timestampToFrameNumber(1234)
        } catch (error) {
            failed = error instanceof TypeError
        }
        verify(failed, "a number has no split")
        failed = false
        try {
            Utilities.zeroedFramesFormat(undefined)
        } catch (error) {
            failed = error instanceof TypeError
        }
        verify(failed, "undefined has no toString")
        compare(Utilities.frameNumberToTimestamp("x"), "NaN:0NaN:0NaN:0NaN")
        compare(Utilities.sizeFormat(NaN), "NaN B")
        failed = false
        try {
            Utilities.sizeFormat("lots")
        } catch (error) {
            failed = error instanceof TypeError
        }
        verify(failed, "a text below one byte is kept as the size, which has no toFixed")
        verify(isNaN(Utilities.utcDate("soon").getTime()))
    }

    // New York changes to daylight saving time at 7:00 UTC on 14 March 2021 and back at 6:00 UTC on
    // 7 November 2021. The local fields read the UTC wall-clock time on either side.
    function test_utc_date_across_daylight_saving_changes_data() {
        return [
            { tag: "winter", utc: [2021, 0, 15, 23, 59, 58] },
            { tag: "an hour before the spring change", utc: [2021, 2, 14, 6, 30, 0] },
            { tag: "just after the spring change", utc: [2021, 2, 14, 7, 30, 0] },
            { tag: "summer", utc: [2021, 6, 1, 12, 0, 0] },
            { tag: "before the autumn change", utc: [2021, 10, 7, 5, 30, 0] },
            { tag: "after the autumn change", utc: [2021, 10, 7, 6, 30, 0] },
            { tag: "new year's eve", utc: [2021, 11, 31, 23, 0, 0] }
        ]
    }

    function test_utc_date_across_daylight_saving_changes(data) {
        compare(new Date(2021, 0, 1).getTimezoneOffset(), 300, "the test runs in New York's zone")
        compare(new Date(2021, 6, 1).getTimezoneOffset(), 240)
        var u = data.utc
        var date = Utilities.utcDate(Date.UTC(u[0], u[1], u[2], u[3], u[4], u[5]))
        compare([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes(),
                 date.getSeconds()], u)
    }
}
