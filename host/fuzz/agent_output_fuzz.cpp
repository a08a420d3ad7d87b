// A local AI tool's standard output. First byte: which tool; the rest is the output.
#include "ai/agents.h"
#include "fuzz_support.h"

using namespace pavu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto& tools = agentTools();
    const AgentTool& tool = tools[data[0] % tools.size()];
    const std::string out(fuzz::bytes(data + 1, size - 1));
    try {
        parseAgentOutput(tool.kind, out);
    } catch (const AgentOutputError&) {
    }
    FUZZ_EXPECT(std::string(friendlyAgentError(out, "exit 1", tool).what()).starts_with(tool.name));
    return 0;
}
