/*
 * Keeps a plain name, a set of prefixes and the joined name built from both, so getName can return
 * a reference without building anything. A change to either part has to end in update, or the
 * qualified name goes stale.
 */
#include "ItemBase.h"

namespace IxaIsp {

ItemBase::ItemBase() = default;
ItemBase::~ItemBase() = default;

const std::string& ItemBase::setName(const std::string& newName)
{
    name = newName;
    update();
    return qualifiedName;
}

const std::string& ItemBase::getName(bool qualified) const
{
    return qualified ? qualifiedName : name;
}

void ItemBase::addPrefix(const std::string& prefix)
{
    if (prefixes.insert(prefix).second) {
        update();
    }
}

void ItemBase::removePrefix(const std::string& prefix)
{
    if (prefixes.erase(prefix) != 0) {
        update();
    }
}

void ItemBase::setPrefixes(const std::set<std::string>& newPrefixes)
{
    prefixes = newPrefixes;
    update();
}

const std::set<std::string>& ItemBase::getPrefixes() const
{
    return prefixes;
}

void ItemBase::update()
{
    qualifiedName.clear();
    // Prefixes "b_" and "a_" with the name "x" give "a_b_x".
    for (const auto& prefix : prefixes) {
        qualifiedName += prefix;
    }
    qualifiedName += name;
}

} // namespace IxaIsp
