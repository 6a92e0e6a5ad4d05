#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

struct lua_State;

// Closes a state made by runLuaChunk and frees its memory account.
struct LuaStateCloser
{
    void operator()(lua_State* state) const;
};
using LuaState = std::unique_ptr<lua_State, LuaStateCloser>;

// Runs a package's Lua text chunk in a bare state of its own: no library, text only (up to the
// first zero byte), a memory cap and an instruction budget, so that a hostile or runaway chunk
// just fails. Null when the chunk is empty or fails to load or run; else the state whose globals
// hold the chunk's tables.
LuaState runLuaChunk(const QByteArray& bytes);

// A table of a state returned by runLuaChunk, held through the state's registry so that
// references may be released in any order. It does not own the state and must be released
// before the state is closed. Used on one thread at a time with its state.
class LuaTableRef
{
public:
    LuaTableRef(lua_State* state, int reference);
    LuaTableRef(LuaTableRef&& other) noexcept;
    LuaTableRef& operator=(LuaTableRef&& other) noexcept;
    LuaTableRef(const LuaTableRef&) = delete;
    LuaTableRef& operator=(const LuaTableRef&) = delete;
    ~LuaTableRef();

    lua_State* state() const { return luaState; }
    // Pushes the table onto the state's stack.
    void push() const;

private:
    void release();

    lua_State* luaState = nullptr;
    int reference = -1;
};

// The global of that name when it is a table.
std::optional<LuaTableRef> globalTable(lua_State* state, const char* name);
// t[key] when it is a table.
std::optional<LuaTableRef> subTable(const LuaTableRef& table, const char* key);
std::optional<LuaTableRef> subTable(const LuaTableRef& table, int key);

// t[key] when it has the type asked for (a number also counts as text); else 0 or empty and ok
// false. ok may be null.
double numberAt(const LuaTableRef& table, const char* key, bool* ok = nullptr);
double numberAt(const LuaTableRef& table, int key, bool* ok = nullptr);
// A number as an integer; one outside the 64-bit range is refused like a value of another type.
int64_t integerAt(const LuaTableRef& table, const char* key, bool* ok = nullptr);
int64_t integerAt(const LuaTableRef& table, int key, bool* ok = nullptr);
QString stringAt(const LuaTableRef& table, const char* key, bool* ok = nullptr);
QString stringAt(const LuaTableRef& table, int key, bool* ok = nullptr);

// The element count of a 0-based array: 0 when t[0] is not a number, else the border length
// plus 1.
int32_t arrayLength(const LuaTableRef& table);
// The keys of the table that are strings.
QStringList tableKeys(const LuaTableRef& table);

// Narrows a Lua number to float; beyond the float range it becomes the infinity of its sign.
float narrowToFloat(double value);

struct Matrix3;

// Read the 0-based table on top of the stack (left there): a table of three row tables of three
// numbers, or four numbers. Every element must be a number; out is written only on success.
bool readMatrix3(lua_State* state, Matrix3& out);
bool readVector4(lua_State* state, float out[4]);
