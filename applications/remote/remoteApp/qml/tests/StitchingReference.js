.pragma library

// The stitching shader of the preview worked in double precision, over coordinate pictures: red
// and green the texture coordinate a picture was sampled at, blue the sensor's code, transparent
// outside the fisheye circle.

var piShort = 3.14159265
var piLong = 3.14159265359

function fisheye(s, t, direction, convergence, fov) {
    var pi = piShort
    var theta = 2 * pi * (s - 0.5)
    var phi = pi * (t - 0.5)
    var turned = theta - direction * pi / 180
    var x = Math.cos(phi) * Math.sin(turned)
    var y = Math.cos(phi) * Math.cos(turned)
    var z = Math.sin(phi)
    var offAxis = Math.atan2(Math.sqrt(x * x + z * z), y)
    var azimuth = Math.atan2(z, x)
    if (offAxis > fov * 0.5 * pi / 180)
        return [-1, -1]
    var a2 = offAxis * offAxis
    var distorted = offAxis * (1 + 0.03456 * a2 - 0.0356 * a2 * a2 + 0.0192 * Math.pow(a2, 3) - 0.00375 * Math.pow(a2, 4))
    var r = 0.5 * (990 / 1024) * (590.9091 * distorted * convergence) / 1024
    return [0.5 + r * Math.cos(azimuth), 0.5 + r * Math.sin(azimuth)]
}

function backseamFactor(p, ranges, convergence, fov) {
    var pi = piShort
    var u = 2 * p[0] - 1
    var v = 2 * p[1] - 1
    var rho = Math.sqrt(u * u + v * v)
    var azimuth = Math.atan2(v, u)
    var offAxis = 0.5 * rho * fov * pi / 180
    var x = Math.sin(offAxis) * Math.cos(azimuth)
    var z = Math.cos(offAxis)
    var w = -Math.atan2(z, x) * 180 / pi + 90
    if (ranges[0] < w && w < ranges[1])
        return (convergence - 1) * (1 - Math.abs(ranges[0] - w) / Math.abs(ranges[0] - ranges[1])) + 1
    if (ranges[2] < w && w < ranges[3])
        return (convergence - 1) * (1 - Math.abs(ranges[3] - w) / Math.abs(ranges[3] - ranges[2])) + 1
    return 1
}

// A generated picture at p, as its texture gives it: clamped to the edge texels, the ramps
// inside the circle, transparent outside. Values 0..1.
function picture(sensor, p, size, blues) {
    var half = 0.5 / size
    var u = Math.min(Math.max(p[0], half), 1 - half)
    var v = Math.min(Math.max(p[1], half), 1 - half)
    if (Math.sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) > 0.5)
        return [0, 0, 0, 0]
    return [u, v, blues[sensor] / 255, 1]
}

function gaussian(x) {
    var sigma = 2.7
    return Math.pow(2.71828182846, -(x * x) / (2 * sigma * sigma)) / Math.sqrt(2 * piLong * sigma * sigma)
}

function lowBand(sensor, p, size, blues) {
    var sum = [0, 0, 0, 0]
    for (var i = -8; i <= 8; ++i) {
        for (var j = -8; j <= 8; ++j) {
            var c = picture(sensor, [p[0] + i * 0.001, p[1] + j * 0.001], size, blues)
            var w = gaussian(i) * gaussian(j)
            for (var k = 0; k < 4; ++k)
                sum[k] += w * c[k]
        }
    }
    return sum
}

function blend(l, r, points, colours, midpoint, high, low, yaw, size, blues) {
    var lowL = lowBand(l, points[l], size, blues)
    var lowR = lowBand(r, points[r], size, blues)
    var aL = Math.min(Math.max((yaw - midpoint + low / 2) / low, 0), 1)
    var aH = Math.min(Math.max((yaw - midpoint + high / 2) / high, 0), 1)
    var result = []
    for (var k = 0; k < 4; ++k) {
        var highL = colours[l][k] - lowL[k]
        var highR = colours[r][k] - lowR[k]
        result.push(lowL[k] * (1 - aL) + lowR[k] * aL + highL * (1 - aH) + highR * aH)
    }
    return result[3] > 0.99 ? result : [0, 0, 0, 0]
}

// The panorama's colour at (s, t) for the settings u (the shader's uniform names), from
// coordinate pictures of this size whose blues are the ring rows', values 0..1.
function stitched(s, t, u, size, blues) {
    var directions = [u.cameraDirection1, u.cameraDirection2, u.cameraDirection3, u.cameraDirection4]
    var convergences = [u.cameraConvergence1, u.cameraConvergence2, u.cameraConvergence3, u.cameraConvergence4]
    var points = []
    for (var n = 0; n < 4; ++n)
        points.push(fisheye(s, t, directions[n], convergences[n], u.fov))
    var k1 = backseamFactor(points[0], [-90, -60, 90, 90], u.backseamConvergence, u.fov)
    var k4 = backseamFactor(points[3], [-90, -90, 60, 90], u.backseamConvergence, u.fov)
    points[0] = fisheye(s, t, directions[0], k1, u.fov)
    points[3] = fisheye(s, t, directions[3], k4, u.fov)
    var colours = []
    for (n = 0; n < 4; ++n) {
        var c = picture(n, points[n], size, blues)
        colours.push([c[0], c[1], c[2], 1])
    }
    var yaw = 360 * s - 180
    var m = [u.seam1midpoint, u.seam2midpoint, u.seam3midpoint]
    var widths = [u.seam1width, u.seam2width, u.seam3width]
    if (!u.seamSmoothing) {
        for (n = 0; n < 3; ++n) {
            if (yaw < m[n])
                return colours[n]
        }
        return colours[3]
    }
    var bw = u.backseamwidth
    if (yaw < -180 + bw / 2)
        return blend(3, 0, points, colours, -180, bw / 2, bw, yaw, size, blues)
    for (n = 0; n < 3; ++n) {
        var h = 0.08 * widths[n]
        var l = Math.min(7 * h, 17)
        if (yaw < m[n] - l / 2)
            return colours[n]
        if (yaw < m[n] + l / 2)
            return blend(n, n + 1, points, colours, m[n], h, l, yaw, size, blues)
    }
    if (yaw < 180 - bw / 2)
        return colours[3]
    return blend(3, 0, points, colours, 180, bw / 2, bw, yaw, size, blues)
}

// What the window shows of a colour: premultiplied over the background, in codes.
function shown(c, background) {
    var a = Math.min(Math.max(c[3], 0), 1)
    var out = []
    for (var k = 0; k < 3; ++k)
        out.push(255 * Math.min(Math.max(c[k], 0), 1) + background[k] * (1 - a))
    return out
}

// The right eye's uniforms with the seam overlay's defaults.
var defaults = ({
    cameraDirection1: -90, cameraDirection2: -30, cameraDirection3: 30, cameraDirection4: 90,
    cameraConvergence1: 1, cameraConvergence2: 1, cameraConvergence3: 1, cameraConvergence4: 1,
    seam1midpoint: -102.5, seam2midpoint: -42.5, seam3midpoint: 42.5,
    seam1width: 25, seam2width: 25, seam3width: 25,
    backseamConvergence: 1, backseamwidth: 4, fov: 195, seamSmoothing: true
})

// The defaults with some changed.
function settings(changes) {
    var u = {}
    for (var key in defaults)
        u[key] = defaults[key]
    for (key in changes)
        u[key] = changes[key]
    return u
}

// Sets the uniforms on a shader item.
function apply(target, u) {
    for (var key in u)
        target[key] = u[key]
}

// The pixel column and row of a panorama of this size that look (nearest) at yaw and pitch.
function column(yaw, width) {
    return Math.min(Math.max(Math.round((yaw + 180) / 360 * width - 0.5), 0), width - 1)
}

function row(pitch, height) {
    return Math.min(Math.max(Math.round((pitch + 90) / 180 * height - 0.5), 0), height - 1)
}
