#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "JobWorker.h"
#include "WorkerTeam.h"

#include "Analysis.h"
#include "ChopSettings.h"
#include "Gate.h"
#include "Patterns.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The plug-in's processor.

    Threads: the message thread owns everything except the audio side's own state
    (voices, lastPreviewMode, liveBank, masterGain, hostRate, fades). Data crosses to
    the audio thread only through the bank (one spin lock, try-locked by the audio
    thread), the trigger queue and single atomics. The editor reads the public members
    directly on the message thread and never writes them.

    Background work runs on threads that the constructor starts, and no others but the decode
    worker's spares: a decode worker, an analysis worker, and a render worker with a team of pad
    helpers (one per usable core, less one), the last two below the message thread's priority.
    Starting, joining or destroying a thread takes process-wide locks that a low-priority thread
    may hold for long on a busy machine, so the message thread never starts one, and nothing
    ever joins one. The decode worker keeps a thread free for the next file: the thread that
    takes a load and leaves none free starts one more, up to mostDecodeThreads, so that a read
    stuck on a drive that has gone never holds up a load from another. The message thread hands
    each worker its newest job (a pointer exchange and a wake-up), tells the job it replaces to
    stop (a load, only once the newer file has opened), and takes the results over at a tick
    once the job's `finished` flag is set; it never waits for a worker, and no worker posts to it. Nor does it free a job, a vocal or a render: whatever it lets go of
    goes to a worker, which frees it (see letGo). The destructor tells every job to stop and
    every thread to leave, and returns: a job still running then finishes on its own thread,
    touching nothing of the processor, and its thread frees it and ends. A worker the system
    refuses to start is done without: its jobs go to one that did start.

    The message thread makes no file-system call on a vocal's path, not even an existence
    check: a network drive that has gone can hold a stat or an open for minutes, and the host's
    close waits for the message thread. The decode worker alone looks at the file. */
class ChopZarnProcessor : public juce::AudioProcessor,
                         public juce::ChangeBroadcaster,
                         private juce::Timer,
                         private juce::AsyncUpdater,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    using BufferPtr = std::shared_ptr<const juce::AudioBuffer<float>>;

    /** The analysis of one vocal, run by the analysis worker; publishes only two flags. */
    class AnalysisJob : public BackgroundJob
    {
    public:
        AnalysisJob (BufferPtr vocal, double sampleRate);
        void run() override;

        BufferPtr buffer;
        double rate = 44100;
        chop::Analysis result;
        std::atomic<bool> succeeded { false };
    };

    /** Opens, checks and decodes one vocal file on the decode worker, into a mono buffer and
        its overview: every file-system call on a vocal's path is made here, since a stalled
        network drive can hold any of them for as long as it is down. Writes only its own
        fields, which the timer reads once `finished` is set. */
    class DecodeJob : public BackgroundJob
    {
    public:
        /** What a path that names no regular file means: a dropped file that is not there is
            refused; one picked a while ago, or a restored state's, may simply have gone since,
            which says nothing. */
        enum class IfNotThere { refuse, ignore };

        DecodeJob (const juce::File& vocalFile, std::shared_ptr<juce::AudioFormatManager> formats, IfNotThere ifNotThere);
        /** Decodes through a reader that is already open (a seam for tests). */
        DecodeJob (std::unique_ptr<juce::AudioFormatReader> openedReader, const juce::File& vocalFile);
        void run() override;

        const juce::File file;
        const IfNotThere ifNotThere = IfNotThere::refuse;
        // Set on the message thread before it is handed over, read only there.
        std::uint64_t order = 0;              // when it was asked for: later loads have higher ones
        bool announced = false;               // shown as loading from the start, not once opened
        bool refusalWaits = false;            // refused, its refusal held back while a newer load runs
        BufferPtr decoded;
        double rate = 44100;
        std::vector<float> peaks; // 600 points
        std::atomic<bool> succeeded { false };
        std::atomic<bool> opened { false };   // the file was there and is being read
        bool notThere = false;                // ignored as not there; set before `finished`

    private:
        std::shared_ptr<juce::AudioFormatManager> formats;
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    /** One rendered pad as the editor reads it. */
    struct Pad
    {
        BufferPtr audio;
        std::vector<float> peaks; // 48 points
        chop::Slice slice;
        float note = -1;          // sounding pitch as a fractional MIDI note; -1 unpitched
        bool valid = false;       // audio holds samples
    };

    /** The rendered loop or gated sound. */
    struct Result
    {
        BufferPtr audio;
        std::vector<float> peaks; // 400 points
        juce::String name;
        double bpm = 0;           // the tempo it was rendered at; 0 when unknown
    };

    // The gate's source before gating, so that a change of the grid or the envelope
    // gates again without rendering the source again.
    struct HeldSource
    {
        std::weak_ptr<const juce::AudioBuffer<float>> vocal;
        std::vector<double> inputs;
        BufferPtr audio;
    };

    /** Everything a render of the pads, the loop or the gate reads, copied on the message
        thread so that a worker never reads the processor. */
    struct RenderInputs
    {
        BufferPtr vocal;
        double rate = 44100;
        juce::uint32 analysisId = 0;   // stands for the slices, the key and the candidates
        std::vector<chop::Slice> slices;
        int wholeStart = 0;            // first candidate's start
        bool detectedMinor = true;
        chop::ChopSettings settings;
        double bpm = 120;
        int patternIndex = -1;
        chop::Pattern pattern;
        float pump = 0;
        int gateSource = 0;
        float gateAttack = 0, gateRelease = 0, gateDepth = 0, bright = 0;
        std::array<bool, 16> gateSteps {};
        int validPads = 0;             // the pads shown, which a loop rendered without new pads uses

        /** True when a render from other would sound the same (tempi within 0.01 BPM, as the timer follows them). */
        bool sameAs (const RenderInputs& other) const;
    };

    /** Which of the three renders one piece of work makes. */
    struct RenderParts
    {
        bool pads = false, loop = false, gate = false;
        bool any() const { return pads || loop || gate; }
        bool covers (RenderParts other) const
        {
            return (pads || ! other.pads) && (loop || ! other.loop) && (gate || ! other.gate);
        }
    };

    /** Renders from a snapshot on the render worker (the pads also on its team); touches
        only its own fields, which the timer reads once `finished` is set. */
    class RenderJob : public BackgroundJob
    {
    public:
        RenderJob (RenderInputs in, RenderParts what, HeldSource heldSource, std::shared_ptr<WorkerTeam> padTeam);
        void run() override;

        const RenderInputs inputs;
        const RenderParts parts;
        std::array<Pad, 16> pads;
        Result loop;
        Result gate;
        HeldSource held;
        std::atomic<bool> completed { false }; // every part rendered, not cancelled
        /** Times the render asked whether to stop: before every chop and every block of a
            pitch shift, so it counts the blocks it went through. */
        std::atomic<int> stopChecks { 0 };

    private:
        std::shared_ptr<WorkerTeam> team; // kept for as long as the render runs, the processor or not
    };

    /** What the loop on show was made from, so that the MIDI file matches it. */
    struct LoopOrigin
    {
        std::weak_ptr<const juce::AudioBuffer<float>> audio;
        int patternIndex = -1;
        int numPads = 0;
    };

    /** Immutable snapshot handed to the audio thread. */
    struct Bank
    {
        std::array<BufferPtr, 16> pads;
        BufferPtr loop;
        BufferPtr gate;
        double sampleRate = 44100;
    };

    /** One sounding buffer on the audio thread. */
    struct Voice
    {
        BufferPtr buffer;
        int pos = 0;       // host-rate samples since start or last wrap
        float gain = 0;
        float env = 1;
        float target = 1;
        float step = 0;
        bool active = false;
        double ratio = 1;  // buffer samples per host sample, fixed when the voice starts
    };

    /** One queued pad click. */
    struct Trigger
    {
        int pad = 0;
        float velocity = 0;
    };

    /** The last export of one render. */
    struct Exported
    {
        std::weak_ptr<const juce::AudioBuffer<float>> source;
        juce::File file;
    };

    ChopZarnProcessor();
    ~ChopZarnProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Listener, timer and async-update callbacks (public so tests can drive them).
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    double getEffectiveBpm() const;
    /** A parameter's current value in its own units (a choice as its index, a switch as 0 or 1). */
    float parameterValue (const juce::String& id) const;

    // Vocal loading and analysis
    /** Hands the file to the decode worker, which checks, opens and decodes it, and returns at
        once: nothing here touches the file's drive. True when the load was accepted; a file
        the worker refuses is reported later, in lastError with a change message. False only
        for an empty path, or when no worker could start (lastError says so). */
    bool loadVocal (const juce::File& file);
    /** As loadVocal, for a file named a while ago, which may have gone since: one picked in a
        dialog, or a restored state's. One that is not there is passed over in silence (and a
        loading shown for it cleared). showLoading: shown as loading at once, else only once
        the worker has opened it. */
    void loadVocalIfThere (const juce::File& file, bool showLoading);
    /** Decodes in the background through reader, already open (a seam for tests: a reader
        that never returns stands for a stalled network drive). */
    void startDecode (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file);
    /** False when the system refused every background thread: no vocal can load, and the
        strip says why in lastError. */
    bool canWork() const noexcept;
    static constexpr const char* cannotWorkText =
        "cannot load a vocal: the system has no thread to spare. close some plug-ins, then add this one again";
    /** True while a decode, an analysis or a render runs or waits for its worker, or while
        a rebuild waits for the next tick with a vocal to render from. */
    bool isWorking() const;
    const juce::AudioBuffer<float>& getSource() const;
    void startAnalysis();
    void cancelAnalysis();
    void onAnalysisDone();

    // Renders. The rebuilds render at once on the calling thread; the timer runs the
    // same renders in the background.
    RenderInputs renderInputs() const;
    /** With a team the chops are shared out between it and the caller; without, the caller
        renders them one after another. The result is the same. */
    static std::array<Pad, 16> renderPads (const RenderInputs& in, const std::function<bool()>& shouldStop,
                                           WorkerTeam* team = nullptr);
    static Result renderLoop (const RenderInputs& in, int numPads, const std::function<bool()>& shouldStop);
    static Result renderGate (const RenderInputs& in, HeldSource& held, const std::function<bool()>& shouldStop);
    void startRender (RenderParts parts);
    void takeOverRender();

    // Pads
    chop::ChopSettings currentSettings() const;
    void rebuildPads();
    juce::AudioBuffer<float> renderPadNow (int pad, float semitones) const;
    int getNumValidPads() const;

    // Loop and gate
    void rebuildLoop();
    void rebuildGate();
    bool isPatternPitched() const;
    void setGateSteps (const std::array<bool, 16>& steps);
    void setGatePreset (chop::GatePreset preset);

    // Bank hand-over
    void publishBank();
    void keepUntilUnused (std::shared_ptr<const void> object);
    void sweepGraveyard();

    // Playing
    void triggerPad (int pad, float velocity);
    void setPreview (int mode);
    float getPreviewPhase() const;

    // Export
    static juce::File getExportRoot();
    juce::File uniqueExportFile (const juce::String& subFolder, const juce::String& stem,
                                 const juce::String& extension) const;
    juce::File reuseExport (const Exported& previous, const BufferPtr& current) const;
    juce::File writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& subFolder,
                         const juce::String& stem) const;
    juce::File exportPad (int pad);
    juce::File exportLoop();
    juce::File exportGate();
    juce::StringArray exportKit();
    juce::File exportMidi();

    //==============================================================================
    // State, in declaration order. Message-thread state unless noted.
    juce::AudioProcessorValueTreeState apvts;
    BufferPtr source;
    double sourceRate = 44100;
    juce::String vocalName;
    juce::String lastError;
    std::vector<float> sourcePeaks;
    // The decode jobs open vocals with these formats on their worker, and may outlive the
    // processor: they share them.
    std::shared_ptr<juce::AudioFormatManager> sharedFormats = std::make_shared<juce::AudioFormatManager>();
    juce::AudioFormatManager& formats = *sharedFormats;
    std::shared_ptr<AnalysisJob> job;      // the analysis in hand; shared with its worker
    // The loads in flight, oldest first; shared with the decode worker. A newer one gives up
    // the older ones only once its file has been opened and its header accepted.
    std::vector<std::shared_ptr<DecodeJob>> decodes;
    juce::String loadingName;   // file name without extension of the newest load shown in flight; empty when none
    chop::Analysis analysis;
    juce::uint32 analysisId = 0; // changes whenever analysis is replaced
    std::array<Pad, 16> pads;
    Result loop;
    Result gate;
    LoopOrigin loopOrigin;
    HeldSource heldGateSource;
    std::shared_ptr<RenderJob> render;     // the render in hand; shared with its worker
    std::vector<chop::Pattern> patterns;
    std::array<bool, 16> gateSteps = chop::gatePreset (chop::FiveCount);
    std::array<Exported, 16> padExports;
    Exported loopExport;
    Exported gateExport;
    juce::String lastMidiKey;
    juce::File lastMidiFile;
    // The vocal strip's open dialog (editor/VocalPicker.h), made at the first click: kept by the
    // instance, not the editor, so that a native dialog outlives a closed editor.
    std::shared_ptr<class VocalPicker> vocalPicker;
    std::atomic<bool> dirtyPads { false };
    std::atomic<bool> dirtyLoop { false };
    std::atomic<bool> dirtyGate { false };
    juce::CriticalSection pendingLock;
    juce::String pendingPath;                      // guarded by pendingLock
    int pendingSteps = -1;                         // restored grid mask, -1 none; guarded by pendingLock
    std::shared_ptr<const Bank> pendingBank;       // guarded by bankLock
    std::shared_ptr<const Bank> liveBank;          // audio thread only
    juce::SpinLock bankLock;
    double lastBpm = 0;
    std::vector<std::shared_ptr<const void>> graveyard;

    // Audio-thread state
    std::array<Voice, 16> padVoices;
    std::array<Voice, 16> padTails;
    Voice preview;
    Voice previewTail;
    int lastPreviewMode = -1;
    std::atomic<int> previewMode { -1 };   // -1 none, 0 loop, 1 gate
    std::atomic<int> previewPos { 0 };
    std::atomic<int> previewLen { 1 };
    juce::AbstractFifo triggerFifo { 64 };
    std::array<Trigger, 64> triggers {};
    double hostRate = 44100;
    int fadeShort = 132;  // 3 ms
    int fadeLong = 441;   // 10 ms
    std::atomic<double> hostBpm { 0 };
    std::atomic<float> masterTarget { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain { 1.0f };

    /** Takes object from the caller and hands it to a worker, which lets go of it on its own
        thread before it looks for more work: freeing a vocal of ten minutes takes milliseconds,
        which the message thread must not spend. True, with object null, when a worker took it:
        one that never reads vocals if any started, since one stuck in a read on a dead drive
        would keep it for as long as the drive is down; else the one worker there is, with which
        it then waits. False, with object left to the caller as it was, only when the system
        refused every thread: nothing vocal-sized exists then, since only a worker decodes.
        Message thread only. */
    template <typename T>
    bool letGo (std::shared_ptr<T>& object)
    {
        auto* worker = collector();
        if (worker == nullptr)
            return false;
        worker->letGo (std::move (object));
        return true;
    }

    /** Decode threads an instance runs at most: each load asked for while all the others are
        stuck on a drive that has gone takes one more, up to this, and later ones wait. */
    static constexpr int mostDecodeThreads = 4;

    /** Runs on a worker's own thread after each of its jobs has ended, before it takes the
        next; empty in the plug-in. Tests hold workers here to show that no message-thread
        call waits for one. Set it before any work starts. The workers' threads keep it, and
        may call it after the processor has gone: whatever it refers to must outlive them. */
    void setWorkerHook (std::function<void()> hook);

    // The long-lived background threads: started by the constructor, told to leave by the
    // destructor, never waited for.
    std::shared_ptr<WorkerTeam> padTeam;
    std::unique_ptr<JobWorker> decodeWorker;
    std::unique_ptr<JobWorker> analysisWorker;
    std::unique_ptr<JobWorker> renderWorker;

private:
    std::shared_ptr<std::function<void()>> workerHook = std::make_shared<std::function<void()>>();

    /** Adds decode to the loads in flight and hands it to the decode worker, giving up none of
        the others; announce shows the file as loading at once, else once the worker has opened it. */
    void startDecodeJob (std::shared_ptr<DecodeJob> decode, bool announce);
    void takeOverDecodes();
    /** Names the newest load in flight that is shown as loading; true when that changed. */
    bool updateLoadingName();
    void takeOverAnalysis();
    void installVocal (DecodeJob& done);
    /** Tells a job in hand to stop and lets go of it on a worker: the job and what it made are
        never freed here. */
    template <typename Job>
    void retire (std::shared_ptr<Job>& job);
    /** Lets go of object, leaving it null: on a worker, or here when the system refused every
        thread, since then no vocal was ever decoded. */
    template <typename T>
    void drop (std::shared_ptr<T>& object)
    {
        if (! letGo (object))
            object.reset();
    }
    /** Hands every buffer the processor holds to a worker, for a closing instance. */
    void letGoOfAllAudio();
    /** The worker that runs jobs of kind: its own if it started, else one that did; null
        when none did. */
    JobWorker* workerFor (JobWorker::Kind kind) const noexcept;
    /** The worker that frees what the message thread lets go of: the analysis worker, else the
        render worker, if it does not also run decodes; else any that started; null when none did. */
    JobWorker* collector() const noexcept;
    /** Hands a job that a worker gave back, never started, to the collector. */
    void letGoOfReplaced (std::shared_ptr<BackgroundJob> replaced);

    std::uint64_t loadsAsked = 0;  // order of the newest load asked for
    std::uint64_t vocalOrder = 0;  // order of the load that made the vocal on show
    std::uint64_t errorOrder = 0;  // order of the load whose refusal lastError holds; 0 for none

    // Internal steps of processBlock.
    void triggerVoice (const Bank& bank, int pad, float velocity) noexcept;
    void renderRange (juce::AudioBuffer<float>& output, int startSample, int endSample) noexcept;
    void mixVoice (Voice& voice, juce::AudioBuffer<float>& output, int startSample, int endSample,
                   bool looping, bool publishPhase) noexcept;

    static float gainFromDb (float dB) noexcept;
    void applyRestoredSteps (int mask);
    /** The part of a parsed state that a restore takes: see setStateInformation. */
    juce::ValueTree restorableState (const juce::ValueTree& parsed) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopZarnProcessor)
};

template <typename Job>
void ChopZarnProcessor::retire (std::shared_ptr<Job>& job)
{
    if (job == nullptr)
        return;
    job->stop();
    drop (job);
}
