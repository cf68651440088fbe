#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include "bv/core/Unreachable.h"
#include "bv/core/concurrency/Dispatcher.h"
#include "bv/core/concurrency/Singleton.h"
#include "bv/core/files/AppPaths.h"
#include "bv/core/io/SettingsStore.h"
#include "bv/plugin/PluginServices.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/update/UpdateCheckThread.h"
#include "bv/plugin/wrapper/BvPluginProcessorDelegate.h"
#include "bv/plugin/wrapper/PresetFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bv::plugin::wrapper
{
namespace
{
std::atomic<int64_t> instanceCount{0};

const ParameterInfo bypassInfo{BvPluginProcessor::bypassParameterIndex, BvPluginProcessor::bypassParameterId,
                               BvPluginProcessor::bypassParameterName};

// What the settings file shared by every instance of the process made the user need to know, kept
// until an editor takes it: the instance that met the fault may be one no editor is ever opened for
// (a host builds one to describe the plug-in and deletes it again), and the next instance finds the
// fault already dealt with (a damaged file kept beside) and has nothing to tell. A sentence already
// waiting is not added twice.
struct SharedNotices
{
    std::mutex mutex;
    std::vector<std::string> sentences;
};

SharedNotices& sharedNotices()
{
    static SharedNotices notices;
    return notices;
}

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

BvPluginProcessor::BvPluginProcessor(const std::string& name_, Architecture architecture_, Host host_,
                                     gsl::not_null<const SupportedFormatMap*> supportedFormats_,
                                     gsl::not_null<const ParameterTable*> parameterInfos_, std::string currentVersion_,
                                     std::string updateUrl_, std::string productName_)
    : name(name_), architecture(architecture_), host(host_), supportedFormats(supportedFormats_.get()),
      defaultRenderFormat(findDefaultRenderFormat(*supportedFormats_)), parameterInfos(parameterInfos_.get()),
      currentVersion(std::move(currentVersion_)), updateUrl(std::move(updateUrl_)), productName(std::move(productName_))
{
    core::files::AppPaths::initialise(name, makerName);
    settings = std::make_unique<core::io::SettingsStore>(
        core::io::getSettingsFile(core::files::AppPaths::instance(), name + std::string(settingsFileExtension)));
    addSettingsNotice(settings->takeNotice());
    installFactoryPresets();

    const auto& table = *parameterInfos;
    parameters.assign(table.size(), nullptr);
    exactValues.assign(table.size(), {});
    for (const ParameterInfoCollection& row : table)
    {
        if (row.info == nullptr || row.range == nullptr || row.display == nullptr)
            BV_UNREACHABLE("parameter table row without info, range or display");
        const int64_t index = row.info->index;
        if (index < 0 || static_cast<size_t>(index) >= table.size() ||
            parameters[static_cast<size_t>(index)] != nullptr)
            BV_UNREACHABLE("parameter index is not its row in the table");
        auto parameter = std::make_unique<parameter::Parameter>(row.info, row.range, row.display, this,
                                                                host.load() == Host::AuvalTool);
        parameters[static_cast<size_t>(index)] = parameter.get();
        parameter->setValueAndTellHost(parameter->getDefaultValue());
        ownedParameters.push_back(std::move(parameter));
    }

    auto bypass = std::make_unique<parameter::BoolParameter>(&bypassInfo);
    smoothBypass = bypass.get();
    ownedParameters.push_back(std::move(bypass));

    gainParameterIndex = findGainParameterIndex();

    audioFx = std::make_unique<AudioFXProcessor>(supportedFormats, &smoothers, static_cast<int>(gainParameterIndex));

    // Started once the instance is built (constructionFinished, startAnnouncementTimer).
    glideTimer.setDelegate(this);
    announceTimer.setDelegate(this);

    loadSettings();

    // The first instance starts the library's dispatcher again if the last one before it stopped it.
    if (instanceCount.fetch_add(1) == 0)
        core::concurrency::startGlobalDispatcher();
    registerServices();
}

BvPluginProcessor::~BvPluginProcessor()
{
    // A check still waiting for the network is cancelled rather than waited out, and its thread
    // joined: the host may unload the library as soon as the instance is gone.
    updateThread.reset();

    // Nothing is written unless something changed; what a failed save found waits for an editor.
    saveSettings();

    // The library may be unloaded as soon as its last instance is gone: the dispatcher's worker ends
    // now, while a join can still return (see globalDispatcher).
    if (instanceCount.fetch_sub(1) - 1 < 1)
    {
        core::concurrency::Singleton::clearRegistry();
        core::concurrency::stopGlobalDispatcher();
    }

    glideTimer.stop();
    announceTimer.stop();
    // Before the smoothers its gain ramp reads.
    audioFx.reset();
}

void BvPluginProcessor::constructionFinished()
{
    glideTimer.startRepeating(glideTimerSeconds);
}

void BvPluginProcessor::addNotice(std::string sentence)
{
    if (sentence.empty())
        return;
    const std::lock_guard<std::mutex> lock(noticeMutex);
    notices.push_back(std::move(sentence));
}

void BvPluginProcessor::addSettingsNotice(std::string sentence)
{
    if (sentence.empty())
        return;
    auto& shared = sharedNotices();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (std::find(shared.sentences.begin(), shared.sentences.end(), sentence) == shared.sentences.end())
        shared.sentences.push_back(std::move(sentence));
}

void BvPluginProcessor::refuseHostState()
{
    addNotice(std::string(refusedStateNotice));
}

std::vector<std::string> BvPluginProcessor::takeNotices()
{
    std::vector<std::string> taken;
    {
        auto& shared = sharedNotices();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        taken = std::exchange(shared.sentences, {});
    }
    const std::lock_guard<std::mutex> lock(noticeMutex);
    for (auto& sentence : notices)
        taken.push_back(std::move(sentence));
    notices.clear();
    return taken;
}

void BvPluginProcessor::parameterValueChanged(parameter::Parameter*, float newNormalisedValue,
                                              std::atomic<double>* valueStore)
{
    if (valueStore != nullptr)
        valueStore->store(static_cast<double>(newNormalisedValue));
}

void BvPluginProcessor::pollPrepared()
{
    prepared.store(false);
}

void BvPluginProcessor::emptyHook() {}
void BvPluginProcessor::transportStarted() {}
void BvPluginProcessor::transportJumped(bool) {}
void BvPluginProcessor::transportStopped() {}
void BvPluginProcessor::savePresetToFile(const std::string&) {}
void BvPluginProcessor::formatsChanged() {}

double BvPluginProcessor::getTailSeconds() const
{
    return 0.0;
}

std::vector<uint8_t> BvPluginProcessor::getState()
{
    return {};
}

std::vector<std::unique_ptr<juce::AudioProcessorParameter>> BvPluginProcessor::takeParameters()
{
    return std::move(ownedParameters);
}

parameter::Parameter* BvPluginProcessor::getGainParameter() const
{
    if (gainParameterIndex < 0)
        return nullptr;
    return parameters[static_cast<size_t>(gainParameterIndex)];
}

int64_t BvPluginProcessor::findGainParameterIndex(const ParameterTable& table)
{
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].range != nullptr && table[row].range->kind == parameter::ParameterKind::MainGain)
            return static_cast<int64_t>(row);
    return -1;
}

audio::render::RenderFormat BvPluginProcessor::findDefaultRenderFormat(const SupportedFormatMap& formats)
{
    const auto& ambisonic = formats.at(audio::render::FormatType::Ambisonic);
    const auto& channelBased = formats.at(audio::render::FormatType::ChannelBased);
    if (ambisonic.empty() && channelBased.empty())
        BV_UNREACHABLE("no supported render format");
    if (ambisonic.empty())
        return channelBased.back();
    if (channelBased.empty())
        return ambisonic.back();
    const auto channels = [](RenderFormat format) { return audio::render::getRenderFormatChannelCount(format, false); };
    return channels(ambisonic.back()) > channels(channelBased.back()) ? ambisonic.back() : channelBased.back();
}

void BvPluginProcessor::setPreferredFormat(bool output, std::optional<RenderFormat> format)
{
    audioFx->setHostFormat(output, format);
}

void BvPluginProcessor::markAudioSuitePrepare()
{
    host.store(Host::ProToolsAudioSuite);
    prepareTimeNs.store(steadyNanoseconds());
}

void BvPluginProcessor::updateTransport(bool playing, int64_t samplePosition, bool looping)
{
    wasPlaying = isPlaying;
    lastPosition = position;
    isPlaying = playing;
    position = samplePosition;
    isLooping = looping;

    if (!wasPlaying && isPlaying)
    {
        transportStarted();
    }
    else if (wasPlaying && isPlaying)
    {
        // One sample of deviation is rounding in the host's position, not a jump.
        const int64_t deviation = position - lastPosition - lastBlockLength;
        if (deviation > 1 || deviation < -1)
            transportJumped(deviation < 0);
    }
    else if (wasPlaying && !isPlaying)
    {
        transportStopped();
    }
}

void BvPluginProcessor::setDelegate(BvPluginProcessorDelegate* newDelegate)
{
    const std::lock_guard<std::recursive_mutex> lock(delegateMutex);
    delegate = newDelegate;
}

void BvPluginProcessor::replaceAudioFx(std::unique_ptr<AudioFXProcessor> effect)
{
    if (effect == nullptr)
        BV_UNREACHABLE("a processor needs an audio effect");
    audioFx = std::move(effect);
}

int64_t BvPluginProcessor::getInstanceCount()
{
    return instanceCount.load();
}

// Update check --------------------------------------------------------------------------------------

bool BvPluginProcessor::canCheckForUpdates() const
{
    const int status = updateStatus.load();
    return status == updateUpToDate || status == updateCheckFailed || status == updateNotChecked;
}

std::optional<std::string> BvPluginProcessor::getDownloadUrl() const
{
    const std::lock_guard<std::mutex> lock(downloadUrlMutex);
    return downloadUrl;
}

int BvPluginProcessor::checkForUpdates()
{
    if (updateThread != nullptr)
    {
        updateThread->join();
        updateThread.reset();
    }

    const int status = updateStatus.load();
    if (status == updateUpToDate || status == updateCheckFailed || status == updateNotChecked)
    {
        updateStatus.store(updateChecking);
        try
        {
            updateThread = startUpdateCheckThread(updateUrl, productName, currentVersion, this);
        }
        catch (const std::system_error&)
        {
            // No thread for the check: it failed like any other, and may be tried again.
            updateCheckFinished(updateCheckFailed, std::nullopt);
        }
    }
    else if (status == updateAvailable)
    {
        notifyDelegateOfUpdate(updateAvailable, getDownloadUrl());
    }
    return updateStatus.load();
}

void BvPluginProcessor::updateCheckFinished(int status, const std::optional<std::string>& downloadAddress)
{
    // A found update stays found for the processor's life.
    if (updateStatus.load() == updateAvailable)
        return;
    if (downloadAddress.has_value())
    {
        const std::lock_guard<std::mutex> lock(downloadUrlMutex);
        downloadUrl = downloadAddress;
    }
    // After the address: whoever sees status 1 finds the address stored.
    updateStatus.store(status);
    notifyDelegateOfUpdate(status, downloadAddress);
}

void BvPluginProcessor::notifyDelegateOfUpdate(int status, const std::optional<std::string>& downloadAddress)
{
    const std::lock_guard<std::recursive_mutex> lock(delegateMutex);
    if (delegate != nullptr)
        delegate->updateCheckResult(status, downloadAddress);
}
} // namespace bv::plugin::wrapper
