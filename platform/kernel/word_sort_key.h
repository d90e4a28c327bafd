// Sort keys of the word sort (lstrcmpW, lstrcmpiW): a sort that compares many
// texts makes each text's key once and compares the keys.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Appends the text's key: two keys compare lexicographically as
// CompareWordSort compares their texts (with the same ignoreCase).
void AppendWordSortKey(std::u16string_view s, bool ignoreCase, std::vector<uint32_t>& key);

}  // namespace platform
