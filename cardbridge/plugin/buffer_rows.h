// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/encodable_value.h>

#include "channel_arguments.h"

namespace cardbridge {

// Rows whose library call fills an output buffer. Each owns its buffers and releases them before it returns; a
// library failure gives the row's empty reply (the empty string or the empty list).

hostkit::EncodableValue getSerialNumberRow(const ChannelArguments& arguments);
hostkit::EncodableValue getErrorRow(const ChannelArguments& arguments);
hostkit::EncodableValue encryptMessageRow(const ChannelArguments& arguments);
hostkit::EncodableValue decryptMessageRow(const ChannelArguments& arguments);
hostkit::EncodableValue encryptFileRow(const ChannelArguments& arguments);
hostkit::EncodableValue decryptFileRow(const ChannelArguments& arguments);
hostkit::EncodableValue getGroupListRow(const ChannelArguments& arguments);
hostkit::EncodableValue createRequestForGroupRow(const ChannelArguments& arguments);
hostkit::EncodableValue createInviteForGroupRow(const ChannelArguments& arguments);
hostkit::EncodableValue readNoteRow(const ChannelArguments& arguments);
hostkit::EncodableValue getNoteInfoRow(const ChannelArguments& arguments);
hostkit::EncodableValue getDuplicateDataRow(const ChannelArguments& arguments);

}  // namespace cardbridge
