// Times as the tools print them: the seconds since the epoch, and beside
// them the same time in ISO 8601 UTC.
#pragma once

#include <cstdint>
#include <string>

// "1704067200.300000"
std::string velk_tool_seconds(uint32_t seconds, uint32_t micros);
// "2024-01-01T00:00:00.300000Z"
std::string velk_tool_utc(uint32_t seconds, uint32_t micros);
// "2024-01-01T00:00:00Z"
std::string velk_tool_utc(uint32_t seconds);
