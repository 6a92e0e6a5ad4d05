#pragma once

#include <set>
#include <string>

namespace IxaIsp {

// Anything that becomes a name in generated kernel code. The qualified name is the prefixes in
// byte order followed by the plain name, so the order in which prefixes were added never matters.
class ItemBase
{
public:
    ItemBase();
    virtual ~ItemBase();

    virtual const std::string& setName(const std::string& name);
    virtual const std::string& getName(bool qualified) const;
    virtual void addPrefix(const std::string& prefix);
    virtual void removePrefix(const std::string& prefix);
    virtual void setPrefixes(const std::set<std::string>& prefixes);
    virtual const std::set<std::string>& getPrefixes() const;

private:
    void update();

    std::string name;
    std::string qualifiedName;
    std::set<std::string> prefixes;
};

} // namespace IxaIsp
