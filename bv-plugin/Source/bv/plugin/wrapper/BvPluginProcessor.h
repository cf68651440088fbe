#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/audio/buffers/PositiveValue.h"
#include "bv/core/concurrency/HeldLock.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/parameter/ParameterDelegate.h"
#include "bv/plugin/parameter/ParameterInfoCollection.h"
#include "bv/plugin/update/CheckUpdatesDelegate.h"
#include "bv/plugin/wrapper/Architecture.h"
#include "bv/plugin/wrapper/AudioFXProcessor.h"
#include "bv/plugin/wrapper/Host.h"
#include "bv/plugin/wrapper/ParameterRamp.h"

#include <gsl/pointers>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace juce
{
class AudioProcessorParameter;
}

namespace bv::core::io
{
class SettingsStore;
}

namespace bv::plugin
{
class UpdateCheckThread;
}

namespace bv::plugin::parameter
{
class BoolParameter;
class Parameter;
} // namespace bv::plugin::parameter

namespace bv::plugin::wrapper
{
class BvPluginProcessorDelegate;
class Preset;

// The processing-side core of every plug-in of the framework, owned by the host adapter, which
// forwards the framework's calls to it. It holds the parameters and the smooth-bypass switch, one
// smoother per parameter, the running glides, the audio effect, the settings file, the editor's zoom,
// the preset name, the transport of the last blocks and the update check. A product derives its own
// core from it and installs its own effect.
//
// Threads:
// - message thread: construction and destruction, both timers (glides, announcement; started by
//   constructionFinished once the instance is built), the update check's start, settings, zoom and
//   meter order, the editor's actions, takeNotices.
// - audio thread: process, updateTransport, updateSmoothers, setSmootherTarget. They take no lock and
//   allocate nothing.
// - configuration thread (never during process): prepare, makeResident (no lock: nothing of the
//   state), channelLayoutChanged, setPreferredFormat, markAudioSuitePrepare.
// - any thread but the audio thread: the state entries (getState, setState, loadDefaultPreset,
//   savePresetToFile, applyPreset, the parameter setters and glides, the glide step, the preset name)
//   and the configuration entries prepare and channelLayoutChanged, addNotice. They run on the
//   calling thread. The notices have a mutex of their own, under which nothing else is called.
//
// The state lock (lockState) is the one lock of the state. Each entry above takes it once, and the
// helpers that need it held say so in their name (...Locked) and take the lock, or the StateChange
// that holds it, as their first argument. It guards a decision: the glide table, the exact values and
// the preset name, what a state reads and writes, and the configuration of a prepare, so a state is
// read or applied whole and never meets a prepare halfway. What a prepare makes that is no part of
// the state, the binaural set for its rate (AudioFXProcessor::prepareAhead), it makes before it takes
// the lock, so a state call does not wait for it. Nothing is called under it that can wait
// for another thread: the host hears of the parameters an entry moved (StateChange), the editor of a
// new zoom and the disk of a preset only once it is released. The audio thread never takes it. The
// audio effect's configuration mutex is taken beneath it, never around it; the delegate's mutex is
// never taken while it is held.
// - update-check thread: updateCheckFinished; it reaches the editor through the guarded delegate.
// - any thread: parameterValueChanged (the host may set values from the audio thread), getTailSeconds
//   and the atomic flags, counters and status.
class BvPluginProcessor : public parameter::ParameterDelegate,
                          public CheckUpdatesDelegate,
                          public ::bv::gui::time::TimerDelegate
{
public:
    using RenderFormat = audio::render::RenderFormat;
    using SupportedFormatMap = audio::render::SupportedFormatMap;
    using ParameterTable = std::vector<ParameterInfoCollection>;
    using SmootherList = AudioFXProcessor::SmootherList;
    using PositiveValue = ::bv::audio::buffers::PositiveValue;
    using AudioBufferView = ::bv::audio::buffers::AudioBufferView;

    // The state lock held: the proof the state helpers take (see the class comment). Only the core's
    // own locking entry makes one, from its own mutex.
    using StateLock = ::bv::core::concurrency::HeldLock<BvPluginProcessor>;

    static constexpr std::string_view makerName = "Brevant";
    static constexpr std::string_view settingsFileExtension = ".settings";
    static constexpr std::string_view defaultZoomKey = "default_zoom";
    static constexpr std::string_view vuOrderKey = "vu_order";

    static constexpr int64_t bypassParameterIndex = 9999;
    static constexpr std::string_view bypassParameterId = "internal_bypass";
    static constexpr std::string_view bypassParameterName = "Smooth Bypass";

    static constexpr double smoothingSeconds = 0.2;
    static constexpr double presetGlideSeconds = 0.4;
    static constexpr float glideTimerSeconds = 0.02f;
    static constexpr int announcementDelayMs = 200;
    // How long a block without bypass keeps the core "processing".
    static constexpr int64_t processingHoldMs = 1000;
    // In AudioSuite, parameter changes this long after prepare jump instead of gliding.
    static constexpr int64_t audioSuiteImmediateAfterNs = 501'000'000;
    static constexpr double presetGainToleranceDb = 0.01;

    // How a preset reaches the parameters. A host's state, the default preset of a new instance and a
    // host's program change set every value before the call returns: a host may read the state, or
    // render, at once. A preset the user picks in the editor glides there.
    enum class PresetTransition
    {
        atOnce,
        glide
    };

    // Zoom values accepted from the settings, a host state or the editor; anything else gives 1.0.
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 4.0;
    static constexpr double defaultZoom = 1.0;

    // Update status.
    static constexpr int updateUpToDate = 0;
    static constexpr int updateAvailable = 1;
    static constexpr int updateCheckFailed = 2;
    static constexpr int updateNotChecked = 3;
    static constexpr int updateChecking = 4;

    // Both tables must outlive every core (products keep them in static storage). updateUrl and
    // productName are taken over. A row without info, range or display, or whose index is not its
    // position in the table, ends the construction (std::runtime_error). No timer runs until
    // constructionFinished.
    BvPluginProcessor(const std::string& name, Architecture architecture, Host host,
                      gsl::not_null<const SupportedFormatMap*> supportedFormats,
                      gsl::not_null<const ParameterTable*> parameterInfos, std::string currentVersion,
                      std::string updateUrl, std::string productName);
    ~BvPluginProcessor() override;

    BvPluginProcessor(const BvPluginProcessor&) = delete;
    BvPluginProcessor& operator=(const BvPluginProcessor&) = delete;

    // ParameterDelegate: stores the value, nothing else.
    void parameterValueChanged(parameter::Parameter* parameter, float newNormalisedValue,
                               std::atomic<double>* valueStore) override;

    // Applies the formats chosen for a new bus layout directly (without a cross-fade), a side only when
    // its channel count changes. A missing host format takes the default render format.
    virtual void channelLayoutChanged(int64_t numInputs, int64_t numOutputs, std::optional<RenderFormat> hostInput,
                                      std::optional<RenderFormat> hostOutput);
    // Under the state lock: rebuilds the parameter smoothers for the rate, gives every smoother (a
    // product's too, through updateSmoothers) the values of one whole state at once, and prepares the
    // effect. A rate or block of 0 or fewer than two outputs leaves the core not ready instead. The
    // smoothers belong to prepare and the audio thread, which never overlap, so a product may rebuild
    // smoothers of its own before it calls this: only their first targets need the lock.
    virtual void prepare(PositiveValue sampleRate, PositiveValue blockSize, int64_t numInputs, int64_t numOutputs,
                         std::optional<int64_t> sourceCount);
    // After a prepare, once the host has settled on its stream: the effect makes resident what its
    // first blocks write (AudioFXProcessor::makeResident). A notice of the effect's goes to the editor.
    // False where the core is not prepared or the memory could not be had.
    bool makeResident();
    // One host block in place. A block longer than the prepared block size is processed in pieces of
    // the prepared size; a core that is not ready or not prepared leaves the block as it came.
    virtual void process(const AudioBufferView& block);
    virtual void pollPrepared();
    virtual void emptyHook();
    virtual void transportStarted();
    virtual void transportJumped(bool backwards);
    virtual void transportStopped();
    // The state entries: a product's override takes the state lock once, with a StateChange when it
    // moves parameters, and writes or reads files outside it.
    virtual std::vector<uint8_t> getState();
    virtual void savePresetToFile(const std::string& path);
    // At once, as a host's state.
    virtual void loadDefaultPreset();
    virtual void setState(const std::vector<uint8_t>& state) = 0;
    // Gives every parameter's current value to its smoother as the new target.
    virtual void updateSmoothers(bool immediate);
    // Called on the message thread after the editor changed a format (the effect fades to it); the
    // base does nothing.
    virtual void formatsChanged();
    // The longest time the output can still sound after the input stops, in seconds (any thread).
    virtual double getTailSeconds() const;

    // CheckUpdatesDelegate (update-check thread).
    void updateCheckFinished(int status, const std::optional<std::string>& downloadAddress) override;
    // TimerDelegate (message thread): glide steps and the parameter announcement.
    void timerCallback(::bv::gui::time::Timer* timer) override;

    Host getHost() const { return host.load(); }
    Architecture getArchitecture() const { return architecture; }
    const SupportedFormatMap* getSupportedFormats() const { return supportedFormats; }
    const std::string& getName() const { return name; }

    void setNotReady(bool value) { notReady.store(value); }
    bool isNotReady() const { return notReady.load(); }
    bool isPrepared() const { return prepared.load(); }
    int64_t getNumInputs() const { return numInputs.load(); }
    int64_t getNumOutputs() const { return numOutputs.load(); }
    void setHasTransport(bool value) { hasTransport = value; }
    bool getHasTransport() const { return hasTransport; }
    // The effect's preferred (host) format of one side.
    void setPreferredFormat(bool output, std::optional<RenderFormat> format);
    void markAudioSuitePrepare();
    // Once per block while the host offers a play head: records the transport and calls at most one of
    // transportStarted, transportJumped and transportStopped.
    void updateTransport(bool playing, int64_t samplePosition, bool looping);
    int64_t getTransportPosition() const { return position; }
    bool isTransportPlaying() const { return isPlaying; }
    bool isTransportLooping() const { return isLooping; }

    AudioFXProcessor& getAudioFx() { return *audioFx; }
    const AudioFXProcessor& getAudioFx() const { return *audioFx; }

    // The parameter and table row at index; the caller keeps index inside the table.
    parameter::Parameter* getParameter(size_t index) const { return parameters[index]; }
    const ParameterInfoCollection& getParameterInfo(size_t index) const { return (*parameterInfos)[index]; }
    const std::vector<parameter::Parameter*>& getParameters() const { return parameters; }
    size_t getParameterCount() const { return parameters.size(); }
    parameter::BoolParameter* getSmoothBypass() const { return smoothBypass; }
    // The parameter objects (the table's, then the bypass), for the framework processor that owns and
    // deletes them from then on; the core keeps its pointers. Until they are taken the core owns them.
    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> takeParameters();

    int64_t getGainParameterIndex() const { return gainParameterIndex; }
    parameter::Parameter* getGainParameter() const;
    // The first row of the main-gain kind, -1 when there is none.
    static int64_t findGainParameterIndex(const ParameterTable& table);
    int64_t findGainParameterIndex() const { return findGainParameterIndex(*parameterInfos); }
    // The larger of the last ambisonic and the last channel-based format (by channel count with LFE;
    // a tie goes to the channel-based one). A map without both keys throws std::out_of_range.
    static RenderFormat findDefaultRenderFormat(const SupportedFormatMap& formats);
    RenderFormat getDefaultRenderFormat() const { return defaultRenderFormat; }

    // Smoothers, one per parameter index (after prepare).
    const SmootherList& getSmoothers() const { return smoothers; }
    void setSmootherTarget(size_t index, double value, bool immediate);
    // Whether a block was processed without bypass during the last second.
    bool isProcessing() const;

    // The editor; null clears it, waiting for a delegate call in progress.
    void setDelegate(BvPluginProcessorDelegate* newDelegate);

    double getZoom() const { return zoom.load(); }
    // Without notification; a zoom outside 0.25..4 (or no number) gives 1.0.
    void setZoomValue(double value);
    // The same, then the editor is asked to resize (call it with no lock of the core held).
    void setZoom(double value);
    // "default_zoom" becomes the zoom and the settings are saved; the save's result.
    bool saveDefaultZoom();
    // 0 buffer order, 1 film order; stored in the effect and in "vu_order" and saved when it changes.
    void setVuOrder(int order);
    core::io::SettingsStore& getSettings() { return *settings; }

    std::string getCurrentPresetName() const;
    void clearCurrentPresetName();

    // Glides of the message thread's 20 ms timer. The target is a real value or a normalised one;
    // a glide of the same parameter is replaced, starting where the parameter is.
    void rampParameter(size_t index, double value, double durationSeconds);
    void rampParameterNormalised(size_t index, double normalisedTarget, double durationSeconds);
    bool isRamping(size_t index) const;
    // At once, ending a glide of the parameter; values are kept inside 0..1. The host hears of it
    // once the state lock is released.
    void setParameterNormalised(size_t index, double normalised);
    // A real value at once, as setParameterNormalised; the state reads this value back as it was
    // given for as long as the parameter holds it.
    void setParameterValue(size_t index, double value);
    void resetParameter(size_t index);
    // The value the parameter is settling at: a glide's target while the glide runs (unless the host
    // moved the parameter since its last step: the host's value wins), else the present value; a
    // value set with setParameterValue or reached by a glide reads back as given.
    double getSettledValue(size_t index) const;
    void startAnnouncementTimer();
    // The glide timer starts. The most-derived constructor (the product's framework processor, once
    // it holds the parameters) calls it, and then startAnnouncementTimer, as its last statements: a
    // host may build the instance on a thread of its own while the message thread runs, and a timer
    // started earlier would fire into an instance still being built.
    void constructionFinished();
    const ::bv::gui::time::Timer& getGlideTimer() const { return glideTimer; }
    const ::bv::gui::time::Timer& getAnnouncementTimer() const { return announceTimer; }

    // What the user should be told once: a settings file or preset that could not be read, and
    // what was done instead. Any thread but the audio thread; the editor takes them on the message
    // thread (the core never calls the editor for them). takeNotices gives this instance's and the
    // waiting settings notices of the process, which the first editor to ask takes.
    void addNotice(std::string sentence);
    std::vector<std::string> takeNotices();
    // A notice about the settings file every instance of the process shares: it waits for whichever
    // editor asks first, also after this instance is gone.
    static void addSettingsNotice(std::string sentence);
    // The notice of a host state that could not be read whole and was not applied at all.
    void refuseHostState();
    static constexpr std::string_view refusedStateNotice =
        "The state the host handed over could not be read in full (damaged, or of another plug-in or "
        "version): none of it is applied, and the settings stay as they were.";

    // Bypass and formats at once (formats the bus cannot carry now are remembered for the next
    // prepare), the gain at once or by a 0.4 s glide; the preset's name becomes current.
    void applyPreset(const Preset& preset, PresetTransition transition);
    // Gain within 0.01 dB, bypass state and both current formats.
    bool matchesPreset(const Preset& preset) const;
    static bool isNear(double a, double b, double tolerance) { return tolerance > std::abs(a - b); }

    // Update check (message thread): waits for a previous worker, then starts one (status 0, 2 or 3),
    // or repeats a found update to the editor (status 1). Returns the status afterwards.
    int checkForUpdates();
    int getUpdateStatus() const { return updateStatus.load(); }
    bool isUpdateAvailable() const { return updateStatus.load() == updateAvailable; }
    bool canCheckForUpdates() const;
    std::optional<std::string> getDownloadUrl() const;
    const std::string& getCurrentVersion() const { return currentVersion; }
    const std::string& getUpdateUrl() const { return updateUrl; }
    const std::string& getProductName() const { return productName; }

    // Living cores in this library.
    static int64_t getInstanceCount();

    // Logic Pro's channel order of 5.1 and 7.1 buses; public for the host adapter's tests.
    void prepareHostChannelOrder(int64_t sampleRate, int64_t blockSize);
    void reorderHostChannels(const AudioBufferView& block, bool toHost);
    // NHK 22.2 between the host's channel order and the buffer's (getHostChannels), on a bus that
    // carries it: into the buffer's order before processing, into the host's after (audio thread;
    // the scratch channels are sized in prepare).
    void reorderFormatChannels(const AudioBufferView& block, RenderFormat format, bool toHost);

protected:
    // A product puts its own effect in place of the plain one (construction only).
    void replaceAudioFx(std::unique_ptr<AudioFXProcessor> effect);
    // What a product's effect is built from.
    const SmootherList* getSmootherList() const { return &smoothers; }

    StateLock lockState() const { return StateLock(stateMutex); }

    // One change of the state: the state lock while the change is worked out and stored, then, once
    // the lock is released, the host hears of every parameter it moved. The host is told the value
    // each parameter holds by then, so a change that came later is never announced as undone.
    class StateChange
    {
    public:
        explicit StateChange(const BvPluginProcessor& core) : held(core.lockState()) {}
        // Releases the lock, then notifies the host.
        ~StateChange();
        StateChange(const StateChange&) = delete;
        StateChange& operator=(const StateChange&) = delete;

        const StateLock& lock() const { return held; }
        // The value at once (the audio thread sees it from its store); the host hears of it later.
        void set(juce::AudioProcessorParameter& parameter, float normalised);

    private:
        StateLock held;
        std::vector<juce::AudioProcessorParameter*> moved;
    };

    // Helpers of the state entries, the state lock held.
    // The parameter at once, ending its glide; normalised values are kept inside 0..1. A real value
    // reads back as it was given for as long as the parameter holds it.
    void setNormalisedLocked(StateChange& change, size_t index, double normalised);
    void setValueLocked(StateChange& change, size_t index, double value);
    // The parameter to a real value, at once or by a preset glide.
    void moveParameterLocked(StateChange& change, size_t index, double value, PresetTransition transition);
    void setBypassLocked(StateChange& change, bool bypass);
    // The framework's part of a preset: bypass, gain and formats, and its name current.
    void applyPresetLocked(StateChange& change, const Preset& preset, PresetTransition transition);
    // The preset's formats to the effect at once, and its name current.
    void applyPresetFormatsLocked(const StateLock& lock, const Preset& preset);
    double settledValueLocked(const StateLock& lock, size_t index) const;
    std::string currentPresetNameLocked(const StateLock& lock) const;
    void setCurrentPresetNameLocked(const StateLock& lock, std::string presetName);
    // Grows with every change of the preset name: a preset saved without the lock names itself only
    // when no other preset or state came while it was written.
    uint64_t presetNameGenerationLocked(const StateLock& lock) const;
    // Takes the state lock: the name becomes current when the generation is still the one given.
    void nameSavedPreset(uint64_t generation, std::string presetName);
    // Asks the editor to resize to the present zoom; no lock of the core may be held.
    void announceZoom();

    // Reads the stored zoom and meter order.
    void loadSettings();
    // Saves the settings and passes on what the save found wrong with the file.
    bool saveSettings();

private:
    void processPiece(const AudioBufferView& piece);
    void stepGlides();
    void startGlideLocked(const StateLock& lock, size_t index, double normalisedTarget, double durationSeconds,
                          std::optional<double> targetValue);
    void announceParameters();
    void notifyDelegateOfUpdate(int status, const std::optional<std::string>& downloadAddress);
    static double sanitisedZoom(double value);

    BvPluginProcessorDelegate* delegate = nullptr;
    // Held while the delegate is called or changed, so that an editor that clears it is never called
    // afterwards. Recursive: the editor may react to a call by calling the core again.
    mutable std::recursive_mutex delegateMutex;

    std::unique_ptr<AudioFXProcessor> audioFx;
    std::string name;
    Architecture architecture;
    std::atomic<Host> host;
    std::atomic<bool> notReady{false};
    std::atomic<bool> prepared{false};
    std::atomic<int64_t> numInputs{0};
    std::atomic<int64_t> numOutputs{0};
    bool hasTransport = false;
    bool wasPlaying = false;
    bool isPlaying = false;
    int64_t lastPosition = 0;
    int64_t position = 0;
    bool isLooping = false;
    // The length of the last host block processed (the effect's own record counts the pieces of a
    // long block); the effect's initial block length before the first prepare.
    int64_t lastBlockLength = 512;
    std::atomic<int64_t> prepareTimeNs{0};
    ::bv::audio::buffers::AudioBuffer hostOrderBuffer;
    std::vector<std::vector<int64_t>> hostOrderTables;
    std::unique_ptr<core::io::SettingsStore> settings;
    const SupportedFormatMap* supportedFormats;
    RenderFormat defaultRenderFormat;
    const ParameterTable* parameterInfos;
    std::vector<parameter::Parameter*> parameters;
    parameter::BoolParameter* smoothBypass = nullptr;
    // The parameter objects until the framework processor takes them.
    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> ownedParameters;
    int64_t gainParameterIndex = -1;
    ::bv::gui::time::Timer glideTimer;
    // The state lock; guards ramps, exactValues, currentPresetName and presetNameGeneration.
    mutable std::mutex stateMutex;
    std::unordered_map<size_t, ParameterRamp> ramps;
    // Per parameter, the real value last given at once or reached by a glide, and the normalised
    // value it was stored as: a state read gives the value back as given, not as the round trip
    // through single precision would.
    struct ExactValue
    {
        bool valid = false;
        float normalised = 0.0f;
        double value = 0.0;
    };
    std::vector<ExactValue> exactValues;
    ::bv::gui::time::Timer announceTimer;
    SmootherList smoothers;
    std::atomic<int64_t> lastProcessTimeMs{0};
    std::unique_ptr<UpdateCheckThread> updateThread;
    std::atomic<int> updateStatus{updateNotChecked};
    mutable std::mutex downloadUrlMutex;
    std::optional<std::string> downloadUrl;
    std::string currentVersion;
    std::string updateUrl;
    std::string productName;
    std::atomic<double> zoom{defaultZoom};
    std::string currentPresetName;
    uint64_t presetNameGeneration = 0;
    mutable std::mutex noticeMutex;
    std::vector<std::string> notices;
};
} // namespace bv::plugin::wrapper
