#pragma once
#include <functional>
#include <map>
#include <string>

#include "call_context.h"
#include "json.h"

namespace pavu {

// One Studio method: receives the call context and the page's argument array, returns
// the result (null for none) or throws pavu::Error (any std::exception is accepted).
using Method = std::function<Json(CallContext&, const Json& args)>;

struct CallOutcome {
    bool ok = false;
    Json result;        // when ok
    std::string error;  // when not ok: only the message reaches the page
};

class MethodTable {
public:
    // `name` is the short method name ("AppInfo"); the page calls "Studio.AppInfo".
    void add(const std::string& name, Method method);
    bool has(const std::string& fullName) const;
    // Runs the method on the calling thread. Unknown names fail with
    // "method <fullName> is not bound".
    CallOutcome invoke(const std::string& fullName, const Json& args, CallContext& ctx) const;

private:
    std::map<std::string, Method> methods_;  // keyed by full name
};

// Argument helpers: a missing or mistyped argument fails with a clear message.
std::string argString(const Json& args, size_t index);
bool argBool(const Json& args, size_t index);
const Json& argAt(const Json& args, size_t index);

}  // namespace pavu
