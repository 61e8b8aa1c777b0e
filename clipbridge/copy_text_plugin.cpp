#include "copy_text_plugin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

constexpr char channelName[] = "copy_text";
constexpr char setCopyTextMethod[] = "setCopyText";
constexpr char textKey[] = "text";
// Asks clipboard managers not to keep the text in their history: it is often a secret.
constexpr char passwordManagerHintFormat[] = "x-kde-passwordManagerHint";
constexpr char passwordManagerHintSecret[] = "secret";

std::string textArgument(const hostkit::EncodableValue& arguments) {
    const auto* map = std::get_if<hostkit::EncodableMap>(&arguments);
    if (map == nullptr) {
        return {};
    }
    const auto found = map->find(textKey);
    if (found == map->end()) {
        return {};
    }
    const auto* text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

}  // namespace

void CopyTextPlugin::RegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    auto channel = std::make_unique<hostkit::MethodChannel>(
        registrar->messenger(), channelName, &hostkit::StandardCodec::instance(), hostkit::DeliveryThread::Gui);
    registrar->AddPlugin(std::make_unique<CopyTextPlugin>(std::move(channel)));
}

CopyTextPlugin::CopyTextPlugin(std::unique_ptr<hostkit::MethodChannel> channel) : m_channel(std::move(channel)) {
    RegisterMethodHandler();
}

CopyTextPlugin::~CopyTextPlugin() = default;

void CopyTextPlugin::RegisterMethodHandler() {
    m_channel->SetMethodCallHandler([](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
        if (call.method_name() == setCopyTextMethod) {
            onSetCopyText(call);
            result->Success(std::string());
        } else {
            result->Success();
        }
    });
}

void CopyTextPlugin::onSetCopyText(const hostkit::MethodCall& call) {
    const std::string text = textArgument(*call.arguments());
    auto* content = new QMimeData;
    content->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    content->setData(passwordManagerHintFormat, passwordManagerHintSecret);
    // The clipboard takes ownership of the content.
    QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);
}

void CopyTextPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    CopyTextPlugin::RegisterWithRegistrar(registrar);
}
