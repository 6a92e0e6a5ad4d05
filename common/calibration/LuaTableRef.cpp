/*
 * Runs Lua text in a bare interpreter state under a memory cap and an instruction budget, then
 * reads tables from that state's globals. The allocator and the count hook share one LuaAccount,
 * reached through the allocator's user data, so it must outlive the state. A LuaTableRef pins its
 * table in the Lua registry; a keyed lookup pushes one field and a take function pops it again,
 * which leaves the stack at its former height. Lookups run outside protected calls and depend on
 * the headroom that runLuaChunk grants after the chunk has finished.
 */
#include "LuaTableRef.h"

#include "CalibrationLogging.h"
#include "Matrix3.h"

#include <lua.hpp>

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// What a chunk may use. Calibration chunks are tables of a few thousand numbers at most.
constexpr size_t chunkMemoryLimit = size_t(64) << 20;
// Room for the lookups after the chunk has run, so that they never meet the cap outside a
// protected call (which would abort the process).
constexpr size_t lookupMemoryHeadroom = size_t(8) << 20;
constexpr int hookInterval = 1000;
constexpr int64_t instructionBudget = 50'000'000;

// One per state: used is the sum of the block sizes Lua holds, and limit is lowered or raised once
// the chunk has run.
struct LuaAccount
{
    size_t used = 0;
    size_t limit = chunkMemoryLimit;
    int64_t instructions = 0;
};

// Lua's single entry for allocating, resizing and freeing. A null return for a growing block makes
// Lua raise a memory error, which fails the chunk while it runs under lua_pcall.
void* cappedAllocate(void* userData, void* pointer, size_t oldSize, size_t newSize)
{
    auto* account = static_cast<LuaAccount*>(userData);
    // Without a block, oldSize names the kind of object and is no size.
    const size_t held = pointer ? oldSize : 0;
    if (newSize == 0) {
        std::free(pointer);
        account->used -= held;
        return nullptr;
    }
    // Only growth is tested against the cap. With used 100, held 40 and newSize 70, the total
    // tested is 130. The old block counts in used, so the subtraction cannot go below zero.
    if (newSize > held && account->used - held + newSize > account->limit) {
        return nullptr;
    }
    void* block = std::realloc(pointer, newSize);
    if (!block) {
        // Lua relies on a shrinking block never failing; the old block is still good.
        return newSize <= held ? pointer : nullptr;
    }
    account->used = account->used - held + newSize;
    return block;
}

// Valid only for a state created with cappedAllocate, because the allocator's user data is cast
// unchecked.
LuaAccount* accountOf(lua_State* state)
{
    void* userData = nullptr;
    lua_getallocf(state, &userData);
    return static_cast<LuaAccount*>(userData);
}

// luaL_error does not return: it jumps back to the lua_pcall in runLuaChunk, so this hook may be
// active only while that call runs the chunk.
void countInstructions(lua_State* state, lua_Debug*)
{
    LuaAccount* account = accountOf(state);
    account->instructions += hookInterval;
    // The count moves in steps of hookInterval, so a runaway loop is stopped at 50,001,000
    // instructions.
    if (account->instructions > instructionBudget) {
        luaL_error(state, "instruction budget exceeded");
    }
}

// Pushes t[key] without metamethods (a bare state has none to offer anyway).
void pushField(const LuaTableRef& table, const char* key)
{
    lua_State* state = table.state();
    table.push();
    lua_pushstring(state, key);
    lua_rawget(state, -2);
    // Removes the table from beneath the value, so exactly one new slot remains for the take
    // function to pop.
    lua_remove(state, -2);
}

void pushField(const LuaTableRef& table, int key)
{
    lua_State* state = table.state();
    table.push();
    lua_rawgeti(state, -1, key);
    lua_remove(state, -2);
}

// Takes the value on top: a reference when it is a table, else nothing; the slot is popped.
std::optional<LuaTableRef> takeTable(lua_State* state)
{
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return std::nullopt;
    }
    // luaL_ref pops the table itself, so no lua_pop is needed here. The registry entry keeps the
    // table from being collected until release().
    return LuaTableRef(state, luaL_ref(state, LUA_REGISTRYINDEX));
}

// The type is tested first because lua_tonumber alone would also accept a string such as "12".
double takeNumber(lua_State* state, bool* ok)
{
    const bool isNumber = lua_type(state, -1) == LUA_TNUMBER;
    const double value = isNumber ? lua_tonumber(state, -1) : 0.0;
    lua_pop(state, 1);
    if (ok) {
        *ok = isNumber;
    }
    return value;
}

// Goes through double, so a fraction is cut towards zero (2.9 gives 2, -2.9 gives -2) and integers
// beyond 2^53 may be rounded. The upper bound is exclusive: 2^63 - 1 becomes 2^63 as a double and
// is refused.
int64_t takeInteger(lua_State* state, bool* ok)
{
    bool isNumber = false;
    const double value = takeNumber(state, &isNumber);
    // Converting a double outside the integer range is undefined; such a value is refused.
    const bool fits =
        isNumber && std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
    if (ok) {
        *ok = fits;
    }
    return fits ? int64_t(value) : 0;
}

QString takeString(lua_State* state, bool* ok)
{
    const int type = lua_type(state, -1);
    const bool isText = type == LUA_TSTRING || type == LUA_TNUMBER;
    QString value;
    if (isText) {
        size_t length = 0;
        // For a number this converts the stack slot to text, not the table's own element. The text
        // belongs to Lua, so it is copied into the QString before the pop.
        const char* text = lua_tolstring(state, -1, &length);
        value = QString::fromUtf8(text, int(std::min<size_t>(length, size_t(std::numeric_limits<int>::max()))));
    }
    lua_pop(state, 1);
    if (ok) {
        *ok = isText;
    }
    return value;
}

} // namespace

void LuaStateCloser::operator()(lua_State* state) const
{
    if (!state) {
        return;
    }
    // lua_close frees its blocks through cappedAllocate, which still writes to the account; fetch
    // it before closing and delete it only afterwards.
    LuaAccount* account = accountOf(state);
    lua_close(state);
    delete account;
}

LuaState runLuaChunk(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return nullptr;
    }
    auto account = std::make_unique<LuaAccount>();
    lua_State* raw = lua_newstate(cappedAllocate, account.get());
    if (!raw) {
        return nullptr;
    }
    // From here LuaStateCloser deletes the account. Until the state exists the unique_ptr owns it,
    // so a failed lua_newstate leaks nothing.
    account.release();
    LuaState state(raw);
    lua_sethook(raw, countInstructions, LUA_MASKCOUNT, hookInterval);
    // Text only: a binary chunk could break the interpreter; the text ends at the first zero byte.
    const size_t length = strnlen(bytes.constData(), size_t(bytes.size()));
    int status = luaL_loadbufferx(raw, bytes.constData(), length, "=meta.dat", "t");
    if (status == LUA_OK) {
        status = lua_pcall(raw, 0, LUA_MULTRET, 0);
    }
    if (status != LUA_OK) {
        // The message lives inside the state, which is closed on return, so it must be logged
        // before that. It is null when the error value is neither a string nor a number.
        const char* message = lua_tostring(raw, -1);
        qCDebug(lcCalibration) << "Contents:" << QByteArray(bytes.constData(), int(length)) << (message ? message : "");
        return nullptr;
    }
    // Nothing reads the chunk's results; dropping them leaves the lookups a stack with room.
    lua_settop(raw, 0);
    lua_sethook(raw, nullptr, 0, 0);
    LuaAccount* held = accountOf(raw);
    // The limit now follows what the chunk holds: at 60 MiB in use it becomes 68 MiB, at 1 MiB it
    // drops to 9 MiB.
    held->limit = held->used + lookupMemoryHeadroom;
    return state;
}

// Takes over a registry reference made by luaL_ref on the same state; the destructor gives it
// back.
LuaTableRef::LuaTableRef(lua_State* state, int reference)
    : luaState(state)
    , reference(reference)
{
}

LuaTableRef::LuaTableRef(LuaTableRef&& other) noexcept
    : luaState(other.luaState)
    , reference(other.reference)
{
    // Emptying the source ensures that only one object releases the registry slot.
    other.luaState = nullptr;
    other.reference = LUA_NOREF;
}

LuaTableRef& LuaTableRef::operator=(LuaTableRef&& other) noexcept
{
    if (this != &other) {
        // The old slot is given back before it is overwritten. The self-assignment test keeps this
        // from releasing the very table being assigned.
        release();
        luaState = other.luaState;
        reference = other.reference;
        other.luaState = nullptr;
        other.reference = LUA_NOREF;
    }
    return *this;
}

LuaTableRef::~LuaTableRef()
{
    release();
}

// Lua hands a released slot to a later luaL_ref, so releasing twice could drop another table.
// Clearing both fields makes a second call do nothing.
void LuaTableRef::release()
{
    if (luaState && reference != LUA_NOREF && reference != LUA_REFNIL) {
        luaL_unref(luaState, LUA_REGISTRYINDEX, reference);
    }
    luaState = nullptr;
    reference = LUA_NOREF;
}

// Needs a live reference: a moved-from object has a null state.
void LuaTableRef::push() const
{
    lua_rawgeti(luaState, LUA_REGISTRYINDEX, reference);
}

std::optional<LuaTableRef> globalTable(lua_State* state, const char* name)
{
    if (!state) {
        return std::nullopt;
    }
    // Fetches the globals table from the registry so that the name can be looked up raw, as in
    // pushField.
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(state, name);
    lua_rawget(state, -2);
    lua_remove(state, -2);
    return takeTable(state);
}

std::optional<LuaTableRef> subTable(const LuaTableRef& table, const char* key)
{
    pushField(table, key);
    return takeTable(table.state());
}

std::optional<LuaTableRef> subTable(const LuaTableRef& table, int key)
{
    pushField(table, key);
    return takeTable(table.state());
}

double numberAt(const LuaTableRef& table, const char* key, bool* ok)
{
    pushField(table, key);
    return takeNumber(table.state(), ok);
}

double numberAt(const LuaTableRef& table, int key, bool* ok)
{
    pushField(table, key);
    return takeNumber(table.state(), ok);
}

int64_t integerAt(const LuaTableRef& table, const char* key, bool* ok)
{
    pushField(table, key);
    return takeInteger(table.state(), ok);
}

int64_t integerAt(const LuaTableRef& table, int key, bool* ok)
{
    pushField(table, key);
    return takeInteger(table.state(), ok);
}

QString stringAt(const LuaTableRef& table, const char* key, bool* ok)
{
    pushField(table, key);
    return takeString(table.state(), ok);
}

QString stringAt(const LuaTableRef& table, int key, bool* ok)
{
    pushField(table, key);
    return takeString(table.state(), ok);
}

int32_t arrayLength(const LuaTableRef& table)
{
    bool first = false;
    numberAt(table, 0, &first);
    if (!first) {
        return 0;
    }
    lua_State* state = table.state();
    table.push();
    // Lua's length counts from index 1 and leaves out t[0], hence the plus 1 below: {[0]=5, 6, 7}
    // has border 2 and gives 3.
    const size_t border = lua_rawlen(state, -1);
    lua_pop(state, 1);
    // A sparse table can report a border far beyond its elements; the count stays an int32.
    return border >= size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                 : int32_t(border + 1);
}

QStringList tableKeys(const LuaTableRef& table)
{
    QStringList keys;
    lua_State* state = table.state();
    table.push();
    lua_pushnil(state);
    // lua_next replaces the key on top with the next key and its value. Popping the value leaves
    // the key for the next round; at the end the key is gone too, so only the table is left to
    // pop. The order of keys is unspecified.
    while (lua_next(state, -2) != 0) {
        lua_pop(state, 1);
        // lua_tolstring would turn a number key into text and upset the traversal; only strings count.
        if (lua_type(state, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(state, -1, &length);
            keys << QString::fromUtf8(text, int(length));
        }
    }
    lua_pop(state, 1);
    return keys;
}

// Compares before converting, because casting a double outside the float range is undefined. 1e39
// becomes infinity; NaN fails both comparisons and stays NaN.
float narrowToFloat(double value)
{
    if (value > double(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -double(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return float(value);
}

bool readMatrix3(lua_State* state, Matrix3& out)
{
    if (!state || !lua_istable(state, -1)) {
        return false;
    }
    // An absolute index, because -1 would mean the row once a row has been pushed.
    const int matrix = lua_absindex(state, -1);
    Matrix3 read;
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(state, matrix, i);
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            return false;
        }
        for (int j = 0; j < 3; ++j) {
            lua_rawgeti(state, -1, j);
            bool ok = false;
            read.m[3 * i + j] = narrowToFloat(takeNumber(state, &ok));
            if (!ok) {
                // takeNumber has already popped the element; popping the row as well leaves the
                // caller's matrix on top, as on success.
                lua_pop(state, 1);
                return false;
            }
        }
        lua_pop(state, 1);
    }
    out = read;
    return true;
}

bool readVector4(lua_State* state, float out[4])
{
    if (!state || !lua_istable(state, -1)) {
        return false;
    }
    float read[4];
    for (int i = 0; i < 4; ++i) {
        // Index -1 is the vector in each round, since takeNumber pops the element before the next
        // read. That is also why the failure return needs no pop.
        lua_rawgeti(state, -1, i);
        bool ok = false;
        read[i] = narrowToFloat(takeNumber(state, &ok));
        if (!ok) {
            return false;
        }
    }
    std::memcpy(out, read, sizeof(read));
    return true;
}
