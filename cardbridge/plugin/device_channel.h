// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cardbridge {

// The device channel; the application opens the same name.
inline constexpr char deviceChannelName[] = "ru.virel.nx/plugin";

}  // namespace cardbridge
