#pragma once

// The simulated language service's hotword extraction: terms worth a phrase table, found in the
// meeting's context text. It finds Latin terms and codes (OKR, SaaS, K8s, Q3), phrases quoted with
// 「」《》“” or "", and, when asked to think harder (the live start's flag), Chinese phrases of two to
// four characters that recur. Terms are ranked by how often they occur, then by first appearance.

#include "qs_core/wire_args.h"

#include <string>
#include <vector>

namespace norvale::qs_core {

inline constexpr std::size_t kMaxExtractedHotwords = 30;

std::vector<wire::Hotword> extractHotwords(const std::string& context, bool deep);

} // namespace norvale::qs_core
