#pragma once

namespace cardbridge {

// The device channel; the application opens the same name.
inline constexpr char deviceChannelName[] = "ru.virel.nx/plugin";

}  // namespace cardbridge
