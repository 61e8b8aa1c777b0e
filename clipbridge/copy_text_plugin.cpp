// SPDX-License-Identifier: GPL-3.0-or-later
#include "copy_text_plugin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

constexpr char channelName[] = "copy_text";
constexpr char setCopyTextMethod[] = "setCopyText";
constexpr char clearCopiedSecretMethod[] = "clearCopiedSecret";
constexpr char textKey[] = "text";
constexpr char secretKey[] = "secret";
constexpr char clearAfterKey[] = "clear_after_ms";
// Asks clipboard managers not to keep the text in their history: it is often a secret.
constexpr char passwordManagerHintFormat[] = "x-kde-passwordManagerHint";
constexpr char passwordManagerHintSecret[] = "secret";

// The argument under key when it is of kind T.
template <typename T>
const T* argument(const hostkit::EncodableValue& arguments, const char* key) {
    const auto* map = std::get_if<hostkit::EncodableMap>(&arguments);
    if (map == nullptr) {
        return nullptr;
    }
    const auto found = map->find(key);
    return found == map->end() ? nullptr : std::get_if<T>(&found->second);
}

}  // namespace

void CopyTextPlugin::RegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    auto channel = std::make_unique<hostkit::MethodChannel>(
        registrar->messenger(), channelName, &hostkit::StandardCodec::instance(), hostkit::DeliveryThread::Gui);
    registrar->AddPlugin(std::make_unique<CopyTextPlugin>(std::move(channel)));
}

CopyTextPlugin::CopyTextPlugin(std::unique_ptr<hostkit::MethodChannel> channel) : m_channel(std::move(channel)) {
    m_clearTimer.setSingleShot(true);
    m_clearTimer.callOnTimeout([this] { clearCopiedSecret(); });
    RegisterMethodHandler();
}

// The application quits: a secret it copied does not outlive it in the clipboard or in a clipboard manager that takes
// the clipboard over from a program that exits.
CopyTextPlugin::~CopyTextPlugin() {
    if (QGuiApplication::instance()) clearCopiedSecret();
}

void CopyTextPlugin::RegisterMethodHandler() {
    m_channel->SetMethodCallHandler(
        [this](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
            if (call.method_name() == setCopyTextMethod) {
                onSetCopyText(call);
                result->Success(std::string());
            } else if (call.method_name() == clearCopiedSecretMethod) {
                result->Success(clearCopiedSecret());
            } else {
                result->Success();
            }
        });
}

void CopyTextPlugin::onSetCopyText(const hostkit::MethodCall& call) {
    const auto* text = argument<std::string>(*call.arguments(), textKey);
    auto* content = new QMimeData;
    content->setText(text ? QString::fromUtf8(text->data(), static_cast<int>(text->size())) : QString());
    content->setData(passwordManagerHintFormat, passwordManagerHintSecret);
    // The clipboard takes ownership of the content.
    QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);

    m_clearTimer.stop();
    const auto* secret = argument<bool>(*call.arguments(), secretKey);
    m_secret = secret && *secret ? content : nullptr;
    const auto* clearAfter = argument<int32_t>(*call.arguments(), clearAfterKey);
    if (m_secret && clearAfter && *clearAfter > 0) m_clearTimer.start(*clearAfter);
}

bool CopyTextPlugin::clearCopiedSecret() {
    m_clearTimer.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Whatever the user copied since stays where it is.
    const bool held = m_secret && clipboard->mimeData(QClipboard::Clipboard) == m_secret;
    if (held) clipboard->clear(QClipboard::Clipboard);
    m_secret.clear();
    return held;
}

void CopyTextPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    CopyTextPlugin::RegisterWithRegistrar(registrar);
}
