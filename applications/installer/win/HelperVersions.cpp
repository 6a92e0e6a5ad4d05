/*
 * Splits version texts into leading numbers and a remaining text, and orders two of them.
 * compareVersions parses both, refuses developer versions and unequal texts, and only then looks
 * at the numbers, so a number decides only between versions whose texts are the same.
 */
#include "HelperVersions.h"

#include "HelperChecks.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

bool readInt32(const std::string& part, std::int32_t& value)
{
    if (part.empty()) {
        return false;
    }
    size_t i = (part[0] == '-' || part[0] == '+') ? 1 : 0;
    if (i == part.size()) {
        return false;
    }
    long long v = 0;
    for (; i < part.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(part[i]))) {
            return false;
        }
        v = v * 10 + (part[i] - '0');
        // Stopping here keeps v far from overflow however long the digits are. 2147483648 itself
        // is let through since "-2147483648" is valid; without the minus the range check below
        // refuses it.
        if (v > 2147483648ll) {
            return false; // beyond 32 bits: not a number of the version
        }
    }
    if (part[0] == '-') {
        v = -v;
    }
    if (v > INT_MAX || v < INT_MIN) {
        return false;
    }
    value = std::int32_t(v);
    return true;
}

} // namespace

VersionInfo HelperVersions::parseVersion(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == ' ' || c == '.' || c == '_') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    VersionInfo version;
    bool numeric = true;
    std::vector<std::string> rest;
    for (const std::string& p : parts) {
        std::int32_t value = 0;
        if (numeric && readInt32(p, value)) {
            version.numbers.push_back(value);
            continue;
        }
        if (numeric) {
            // The first part that is no number leaves a 0 in its place, and from then on numbers
            // go to the text too: "1.2rc" gives {1, 0} and "2rc".
            version.numbers.push_back(0);
            numeric = false;
        }
        rest.push_back(p);
    }
    for (size_t i = 0; i < rest.size(); ++i) {
        version.text += (i > 0 ? "." : "") + rest[i];
    }
    return version;
}

bool HelperVersions::isDeveloperVersion(const VersionInfo& version)
{
    return HelperChecks::containsIgnoreCase(version.text, "developer");
}

int HelperVersions::compareVersions(const std::string& a, const std::string& b)
{
    const VersionInfo va = parseVersion(a);
    const VersionInfo vb = parseVersion(b);
    // Comes before the equality test, so two identical developer versions also give 3.
    if (isDeveloperVersion(va) || isDeveloperVersion(vb)) {
        return 3;
    }
    if (va.text != vb.text) {
        return 3;
    }
    if (va.numbers == vb.numbers) {
        return 0;
    }
    // A list that is the beginning of the other is the smaller one: {1, 2} against {1, 2, 0} gives
    // 1.
    return std::lexicographical_compare(va.numbers.begin(), va.numbers.end(), vb.numbers.begin(), vb.numbers.end()) ? 1
                                                                                                                    : 2;
}
