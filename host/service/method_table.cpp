/*
 * Keeps the page-callable methods in a map under their prefixed full names and runs one on
 * request. A missing name or any thrown std::exception becomes a failed CallOutcome whose message
 * passes through validUtf8. The arg helpers read one positional argument: absent or null gives
 * empty or false, and any other type throws an Error.
 */
#include "method_table.h"

#include "error.h"
#include "utf8.h"

namespace pavu {

namespace {
const std::string kPrefix = "Studio.";
}

void MethodTable::add(const std::string& name, Method method) {
    methods_[kPrefix + name] = std::move(method);
}

bool MethodTable::has(const std::string& fullName) const { return methods_.count(fullName) > 0; }

CallOutcome MethodTable::invoke(const std::string& fullName, const Json& args, CallContext& ctx) const {
    CallOutcome out;
    auto it = methods_.find(fullName);
    if (it == methods_.end()) {
        out.error = validUtf8("method " + fullName + " is not bound");
        return out;
    }
    try {
        // A non-array args value reaches the method as an empty array, so every argAt-based helper
        // then sees each argument as missing.
        out.result = it->second(ctx, args.is_array() ? args : Json::array());
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = validUtf8(e.what());
    }
    return out;
}

const Json& argAt(const Json& args, size_t index) {
    static const Json null;
    if (!args.is_array() || index >= args.size()) return null;
    return args[index];
}

std::string argString(const Json& args, size_t index) {
    const Json& v = argAt(args, index);
    if (v.is_null()) return {};
    if (!v.is_string()) throw Error("argument " + std::to_string(index + 1) + " must be text");
    return v.get<std::string>();
}

bool argBool(const Json& args, size_t index) {
    const Json& v = argAt(args, index);
    if (v.is_null()) return false;
    if (!v.is_boolean()) throw Error("argument " + std::to_string(index + 1) + " must be a boolean");
    return v.get<bool>();
}

}  // namespace pavu
