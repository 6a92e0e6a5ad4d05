/*
 * Turns query text into a WqlQuery and tests rows against it. parse first splits the text into
 * tokens and then takes them strictly from left to right, stopping with a reason at the first one
 * that does not fit. The condition's value is kept as text, and matches compares it according to
 * the kind of value found in the row.
 */
#include "WqlQuery.h"

#include <cctype>

namespace {

// Quoted texts keep their quotes as part of the token, so the parser can tell 'TRUE' from TRUE. A
// quote of the other kind may stand inside; there is no escape character.
std::vector<std::string> tokenize(const std::string& text, std::string& error)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ',' || c == '=' || c == '*') {
            tokens.emplace_back(1, c);
            ++i;
        } else if (c == '\'' || c == '"') {
            const size_t end = text.find(c, i + 1);
            if (end == std::string::npos) {
                error = "unterminated text";
                return {};
            }
            tokens.push_back(text.substr(i, end - i + 1));
            i = end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            size_t end = i;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '-')) {
                ++end;
            }
            tokens.push_back(text.substr(i, end - i));
            i = end;
        } else {
            error = std::string("unexpected character '") + c + "'";
            return {};
        }
    }
    return tokens;
}

// Digits and minus signs may start a token, because numbers need them, but not a name.
bool isName(const std::string& token)
{
    return !token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
}

std::string upper(std::string text)
{
    for (char& c : text) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

bool WqlQuery::parse(const std::string& text, WqlQuery& query, std::string& error)
{
    query = WqlQuery();
    error.clear();
    const std::vector<std::string> tokens = tokenize(text, error);
    // An empty list can also come from an empty text, so the error tells a failure apart; that is
    // why it is cleared first.
    if (!error.empty()) {
        return false;
    }
    size_t at = 0;
    // Past the end this yields an empty token, which fails the keyword and name checks without a
    // bounds test in each place.
    const auto next = [&]() -> std::string { return at < tokens.size() ? tokens[at++] : std::string(); };
    if (!equalsIgnoringCase(next(), "SELECT")) {
        error = "expected SELECT";
        return false;
    }
    std::string token = next();
    if (token == "*") {
        token = next();
    } else {
        for (;;) {
            // FROM is refused as a property, so "SELECT Name, FROM" fails here.
            if (!isName(token) || equalsIgnoringCase(token, "FROM")) {
                error = "expected a property name";
                return false;
            }
            query.properties.push_back(token);
            token = next();
            if (token != ",") {
                break;
            }
            token = next();
        }
    }
    if (!equalsIgnoringCase(token, "FROM")) {
        error = "expected FROM";
        return false;
    }
    query.className = next();
    if (!isName(query.className)) {
        error = "expected a class name";
        return false;
    }
    if (at == tokens.size()) {
        return true;
    }
    if (!equalsIgnoringCase(next(), "WHERE")) {
        error = "expected WHERE";
        return false;
    }
    query.conditionProperty = next();
    // Exactly one token must remain for the value. This makes front() below valid and rejects text
    // after the condition.
    if (!isName(query.conditionProperty) || next() != "=" || at != tokens.size() - 1) {
        error = "expected <property> = <value>";
        return false;
    }
    std::string value = next();
    if (value.front() == '\'' || value.front() == '"') {
        // A quoted token has at least its two quotes, so '' gives an empty value.
        value = value.substr(1, value.size() - 2);
    } else if (equalsIgnoringCase(value, "TRUE") || equalsIgnoringCase(value, "FALSE")) {
        value = upper(value);
    }
    query.hasCondition = true;
    query.conditionValue = value;
    return true;
}

bool WqlQuery::matches(const WmiRow& row) const
{
    if (!hasCondition) {
        return true;
    }
    const WmiValue* value = row.find(conditionProperty);
    if (value == nullptr) {
        return false;
    }
    // Texts match in any case, and null matches nothing. A quoted 'true' was not upper-cased and
    // so does not match a boolean. Numbers compare by their decimal form: 512 matches 512, but
    // 0512 does not.
    switch (value->kind) {
    case WmiValue::Null:
        return false;
    case WmiValue::Text:
        return equalsIgnoringCase(value->text, conditionValue);
    case WmiValue::Boolean:
        return conditionValue == (value->number != 0 ? "TRUE" : "FALSE");
    case WmiValue::Int32:
    case WmiValue::UInt32:
        return std::to_string(value->number) == conditionValue;
    }
    return false;
}
