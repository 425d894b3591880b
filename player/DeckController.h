#pragma once

#include "player/DeckPort.h"
#include "player/Journal.h"
#include "tags/AudioReaders.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace player {

// What the stream and tag readers found in a title's file.
struct TTitleInfo {
    using Kind = tags::TReaderKind;
    Kind kind = Kind::Mpeg;
    std::uint32_t durationMs = 0;
    QString rate; // "44Khz/128Kbs", "44Khz/16Bits"
    QString title;
    QString artist;
    bool vbr = false;
};

// The MPEG, WMA and WAV readers, in that order: the first valid one decides; nullopt when
// none knows the file.
std::optional<TTitleInfo> ReadTitleInfo(const QString& path);

// A deck's volume slider: 5000 to 10000 in steps of 0.5; values outside are clamped.
class TVolumeSteps {
public:
    static constexpr double kMin = 5000.0;
    static constexpr double kMax = 10000.0;

    double Value() const { return m_halfSteps / 2.0; }
    bool AtBottom() const { return m_halfSteps == kMinHalf; }
    // True when the stored step changed.
    bool Set(double value);
    // The graph volume the slider stands for: the value truncated, 0 at the bottom.
    int GraphVolume() const;

private:
    static constexpr int kMinHalf = 10000;
    static constexpr int kMaxHalf = 20000;
    int m_halfSteps = kMaxHalf;
};

// Everything that differs between deck 1 and deck 2 as the operator and the journal see it.
struct TDeckTexts {
    int number = 1;
    std::string clearGraphLine; // "Piste1 Cleargraph"
    std::string readingLine;    // "Lecture du fichier : %S sur la piste 1"
    QString invalidFileMessage;
    std::string pauseLine; // "Piste1 Pause"
    std::string playLine;
    QString outputMessage;      // the output failed while a title was loaded by the operator
    bool tagLine = true;        // "Lit le TAG" before the type test
    bool mpegIdTagLine = false; // "Lit le ID_TAG" (Action) in place of "C'est un MP3"

    static const TDeckTexts& ForDeck(int number);
};

// What the deck controller shows of its deck; the player turns it into its signals. UI thread.
class IDeckView {
public:
    virtual ~IDeckView() = default;
    // A title is cued: its path and what the readers found (nullopt when none knew the file:
    // nothing is shown beyond the path).
    virtual void ShowLoaded(const QString& path, const std::optional<TTitleInfo>& info) = 0;
    virtual void ShowVolume(double value) = 0; // moves the slider without raising a change
    // The position slider and the deck's last known position go back to 0.
    virtual void ResetPosition() = 0;
};

using TJournalWrite = std::function<void(const std::string& text, JournalLevel level)>;

// Who starts a title: the operator's buttons, the cross-fade and the sequence, or the
// sequence restoring a title heard before its output failed, where it was.
enum class TStartOrigin { Operator, Sequencer, Resumed };

// What a deck reaches outside its graph and its controls; tests give their own.
struct TDeckServices {
    TJournalWrite journal;
    std::function<bool(const QString& path)> fileExists;
    std::function<std::optional<TTitleInfo>(const QString& path)> readTitle;
    // Yes/No question; true for Yes.
    std::function<bool(const QString& question)> confirm;
    // A message box the operator closes (loads the operator started).
    std::function<void(const QString& message)> alert;
    // A message that does not wait for the operator (loads the sequencer started).
    std::function<void(const QString& message)> notice;
    // Lets the UI thread handle what is already queued.
    std::function<void()> processEvents;
    // Runs a load's file check and tag read away from the UI thread, handling its events
    // meanwhile (a file on a slow share holds nothing); false when it did not end in time, and
    // the file then counts as missing. Empty: in place.
    std::function<bool(std::function<void()> work)> offThread;
    // Hourglass on (true) and back to the remembered cursor (false).
    std::function<void(bool busy)> busyCursor;
    // The graph's state may have changed: called after each call that can change it.
    std::function<void()> stateChanged;
    // The title loaded last is about to be heard for the first time: called once per load,
    // before the graph plays, with who starts it (the operator's buttons, or the cross-fade
    // and the sequence). What it sets on the graph (gain, position) is in place when the
    // title is first heard. A title restored on a fresh graph is announced once more, as
    // Resumed, before it is sought to where it was. May be empty.
    std::function<void(TStartOrigin by)> starting;

    // The global journal, the file system and the readers (off the UI thread) and Qt's event
    // loop; no dialogs and no cursor (the window fills those).
    static TDeckServices standard();
};

enum class TLoadOrigin { Operator, Sequencer };
// Why a load did not happen: the code of a load's error. RenderFailed: the title cannot be
// played. OutputFailed: the graph could not be built because the output failed; the title may
// well be good.
enum class TLoadFailure : std::uint32_t { Missing = 1, Refused, RenderFailed, Busy, OutputFailed };
base::TResult<> LoadFailure(TLoadFailure why);
// The failure a load's result carries; none when it loaded.
std::optional<TLoadFailure> LoadFailureOf(const base::TResult<>& result);

// The load proved something about the title: it plays, or it never will (missing file,
// undecodable). A refused, busy or output-failed load says nothing about it.
bool LoadSettlesTitle(const base::TResult<>& result);

// One deck: loading and cueing a title, the transport buttons and the volume slider. Written
// once and made twice; the deck's differences are its TDeckTexts. UI thread only.
class TDeckController {
public:
    TDeckController(const TDeckTexts& texts, IDeck& graph, IDeckView& view, TDeckServices services);
    TDeckController(const TDeckController&) = delete;
    TDeckController& operator=(const TDeckController&) = delete;

    int Number() const { return m_texts.number; }
    IDeck& Graph() { return m_graph; }
    const IDeck& Graph() const { return m_graph; }

    // Loads the file and cues it, paused at its start. A nested call on a deck that is being
    // loaded (from an event handled during the load) returns Busy and does nothing.
    base::TResult<> LoadDeck(const QString& path, TLoadOrigin origin = TLoadOrigin::Operator);
    void RewindDeck();
    // The title loaded last, as long as the deck holds it.
    const QString& Path() const { return m_path; }

    // After the output failed: the same title on a fresh graph, cued paused at `position`,
    // without a journal line or a box. Busy while a load is under way.
    base::TResult<> Restore(const QString& path, std::uint32_t position);
    // Gives up the graph (its streaming thread may be stuck) for a fresh, empty one: the
    // deck holds no title any more. Nothing waits for the old graph.
    void Renew();

    // The graph holds a title that rendered; an empty or failed deck holds none.
    bool HasTitle() const { return m_hasTitle; }
    // The engine failed on the title, or it was played to its end: from now on the deck
    // counts as holding none, until its next load.
    void ForgetTitle();

    // Transport buttons: only on an active graph whose state is not Uninitialized.
    void btPlayClick();
    void btPauseClick();
    void btStopClick();

    // Play and pause as the cross-fade asks, without journal lines.
    base::TResult<> Play();
    void Pause();

    double VolumeSlider() const { return m_volume.Value(); }
    // Moves the slider (clamped); applies it when the stored step changes.
    void SetVolumeSlider(double value);
    // The volume handler: the slider's volume to an active graph.
    void VolumeChange();
    // Volume 0 and slider at its bottom.
    void Mute();

    // Called for each completed pause: true when it is the pause that cued the last load
    // (reported once), false for any other pause.
    bool TakeCueingPause();

private:
    base::TResult<> load(const QString& path, TLoadOrigin origin);
    struct TFileCheck {
        bool exists = false;
        std::optional<TTitleInfo> info;
    };
    TFileCheck checkFile(const QString& path, bool withTags) const;
    base::TResult<> start(TStartOrigin by);
    void journalKind(const TTitleInfo& info) const;
    void graphChanged() const;
    void journal(const std::string& text, JournalLevel level) const;

    const TDeckTexts& m_texts;
    IDeck& m_graph;
    IDeckView& m_view;
    TDeckServices m_services;
    TVolumeSteps m_volume;
    bool m_hasTitle = false;
    QString m_path;
    bool m_loading = false;
    bool m_cueing = false;
    bool m_started = false; // the title loaded last has been played
};

} // namespace player
