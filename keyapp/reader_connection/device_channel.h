// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device channel of the card plug-in; the plug-in registers the same name.
inline constexpr char deviceChannelName[] = "ru.virel.nx/plugin";
