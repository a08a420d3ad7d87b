/*
 * Runs runCapture against a scripted system and a fake clock, so a capture finishes at once and
 * every wait is recorded. The fake logs each operation in order, letting tests check both the
 * outcome and the sequence. That sequence is: begin and end around everything, reading the
 * selection, waiting for modifiers, backing up the clipboard, sending copy, then reading the
 * clipboard and restoring or discarding the backup. Cases cover refusal before the clipboard,
 * copies that land or never land, blank results, thrown errors and a system without capture
 * support.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "capture/capture.h"
#include "capture/grab/none.h"

using namespace pavu;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

class FakeClock : public CaptureClock {
public:
    // Time moves only through sleep(), so elapsed always equals the sum of the recorded sleeps.
    std::chrono::steady_clock::time_point now() override { return start + elapsed; }
    void sleep(std::chrono::milliseconds d) override {
        elapsed += d;
        sleeps.push_back(d.count());
    }
    std::chrono::steady_clock::time_point start{};
    std::chrono::milliseconds elapsed{0};
    std::vector<int64_t> sleeps;
};

// Scripted system answers; every operation is logged in order.
class FakeSystem : public CaptureSystem {
public:
    Source source;
    bool isTrusted = true;
    Selection selection;
    int changesAfterReads = -1;  // the count changes once this many reads have happened; -1: never
    ClipboardText clipboard;
    bool frontmostThrows = false;
    std::vector<std::string> log;
    FakeClock* clock = nullptr;

    // The returned callback logs "end". Every test expects it last, even when frontmost() throws.
    std::function<void()> begin() override {
        log.push_back("begin");
        return [this] { log.push_back("end"); };
    }
    Source frontmost() override {
        if (frontmostThrows) throw std::runtime_error("the display went away");
        return source;
    }
    bool trusted() override { return isTrusted; }
    Selection selectedText() override {
        log.push_back("selectedText");
        return selection;
    }
    void waitModifiersUp(std::chrono::milliseconds max) override { log.push_back("waitModifiersUp " + std::to_string(max.count())); }
    // Reads are counted, not logged. The count stays 7 until more than changesAfterReads reads
    // have happened, then turns 8. With -1 it never changes.
    int64_t changeCount() override {
        reads++;
        return changesAfterReads >= 0 && reads > changesAfterReads ? 8 : 7;
    }
    std::unique_ptr<ClipboardBackup> backup() override {
        log.push_back("backup");
        // The backup writes restore or discard into the fake's own log, so its fate shows in the
        // same sequence.
        struct Backup : ClipboardBackup {
            std::vector<std::string>* log;
            void restore() override { log->push_back("restore"); }
            void discard() override { log->push_back("discard"); }
        };
        auto b = std::make_unique<Backup>();
        b->log = &log;
        return b;
    }
    void sendCopy() override { log.push_back("sendCopy"); }
    ClipboardText readClipboard() override {
        // The fake time is logged with the read, so tests see when the clipboard was read.
        log.push_back("readClipboard at " + std::to_string(clock ? clock->elapsed.count() : 0));
        return clipboard;
    }

private:
    int reads = 0;
};

// The last flag is false for both of these sources and true only in the app's own-window case
// below.
const Source kEditor{"Editor", "org.example.editor", "notes.txt", "", false};
const Source kFirefox{"Firefox", "org.mozilla.firefox", "News", "", false};

}  // namespace

TEST(Capture, OutcomesBeforeTheClipboard) {
    struct Case {
        const char* name;
        Source source;
        bool trusted;
        Selection selection;
        CaptureFault fault;
        std::string text;
        std::string notice;
        bool readsSelection;
    } cases[] = {
        {"own window", {"Pavu", "ai.verasi.pavu", "Pavu", "", true}, true, {"x", true}, CaptureFault::None, "", "", false},
        {"private app", {"Bitwarden", "com.bitwarden.desktop", "Vault", "", false}, true, {"secret", true},
         CaptureFault::Private, "", "private", false},
        {"untrusted", kEditor, false, {"x", true}, CaptureFault::NoAccess, "", "no-access", false},
        {"blank selection", kEditor, true, {" \n\t", true}, CaptureFault::None, "", "empty", true},
        {"selection kept untrimmed", kEditor, true, {"  第一段\n", true}, CaptureFault::None, "  第一段\n", "", true},
    };
    // A fresh fake per case keeps logs and read counts apart. The own window, a private app and a
    // missing permission all end without reading the selection. A blank selection gives the
    // "empty" notice. Surrounding whitespace is kept.
    for (const auto& c : cases) {
        FakeSystem sys;
        sys.source = c.source;
        sys.isTrusted = c.trusted;
        sys.selection = c.selection;
        FakeClock clock;
        CaptureResult r = runCapture(sys, clock);
        EXPECT_EQ(r.fault, c.fault) << c.name;
        EXPECT_EQ(r.capture.text, c.text) << c.name;
        EXPECT_EQ(r.capture.html, "") << c.name;
        EXPECT_EQ(r.capture.source.title, c.source.title) << c.name;
        EXPECT_EQ(captureNotice(r), c.notice) << c.name;
        std::vector<std::string> expected = {"begin"};
        if (c.readsSelection) expected.push_back("selectedText");
        expected.push_back("end");
        EXPECT_EQ(sys.log, expected) << c.name;
        EXPECT_EQ(clock.elapsed, 0ms) << c.name;
    }
}

TEST(Capture, CopyRouteReadsTheClipboardAfterItChangesAndRestoresIt) {
    FakeSystem sys;
    FakeClock clock;
    sys.clock = &clock;
    sys.source = kFirefox;
    sys.selection = {"accessibility text", true};
    sys.changesAfterReads = 4;  // three more polls after the first read
    sys.clipboard = {"copied text", "<b>copied</b>"};
    CaptureResult r = runCapture(sys, clock);
    EXPECT_EQ(r.fault, CaptureFault::None);
    EXPECT_EQ(r.capture.text, "copied text");
    EXPECT_EQ(r.capture.html, "<b>copied</b>");
    // The change shows up after three 15 ms polls. A 30 ms pause follows, so the clipboard is read
    // at 75 ms and the backup restored.
    EXPECT_THAT(clock.sleeps, ElementsAre(15, 15, 15, 30));
    EXPECT_THAT(sys.log, ElementsAre("begin", "selectedText", "waitModifiersUp 600", "backup", "sendCopy",
                                     "readClipboard at 75", "restore", "end"));
}

TEST(Capture, CopyThatNeverLandsGivesUpAfter450msAndFallsBackToTheSelection) {
    FakeSystem sys;
    FakeClock clock;
    sys.source = kFirefox;
    sys.selection = {"accessibility text", true};
    CaptureResult r = runCapture(sys, clock);
    EXPECT_EQ(r.capture.text, "accessibility text");
    EXPECT_EQ(r.capture.html, "");
    // Thirty polls of 15 ms make 450 ms. As the clipboard never changed, the backup is discarded
    // rather than restored, and the accessibility text is used with no html.
    EXPECT_EQ(clock.elapsed, 450ms);
    EXPECT_EQ(clock.sleeps.size(), 30u);
    EXPECT_THAT(sys.log, ElementsAre("begin", "selectedText", "waitModifiersUp 600", "backup", "sendCopy", "discard", "end"));
    EXPECT_EQ(captureNotice(r), "");
}

TEST(Capture, BlankClipboardFallsBackOnlyWhenASelectionWasFound) {
    for (bool found : {true, false}) {
        FakeSystem sys;
        FakeClock clock;
        sys.source = kEditor;
        sys.selection = {found ? "seen" : "", found};
        if (found) sys.source = kFirefox;
        // The change is seen on the second read. With a blank clipboard, a found selection wins
        // and the html is dropped. With no selection, the blank clipboard text and its html are
        // returned as they are.
        sys.changesAfterReads = 1;
        sys.clipboard = {"  \n", "<p></p>"};
        CaptureResult r = runCapture(sys, clock);
        EXPECT_EQ(r.capture.text, found ? "seen" : "  \n") << found;
        EXPECT_EQ(r.capture.html, found ? "" : "<p></p>") << found;
        EXPECT_EQ(captureNotice(r), "") << found;  // the text is not empty
    }
}

TEST(Capture, UnexpectedErrorEndsTheCaptureAndBecomesEmpty) {
    FakeSystem sys;
    FakeClock clock;
    sys.frontmostThrows = true;
    CaptureResult r = runCapture(sys, clock);
    EXPECT_EQ(r.fault, CaptureFault::Other);
    EXPECT_EQ(r.error, "the display went away");
    EXPECT_THAT(sys.log, ElementsAre("begin", "end"));
    // captureNotice prints "grab: " plus the error to stderr for this fault and reports it as
    // "empty".
    testing::internal::CaptureStderr();
    EXPECT_EQ(captureNotice(r), "empty");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "grab: the display went away\n");
}

TEST(Capture, NoSystemEndsAtOnceWithNoAccess) {
    NoCaptureSystem sys;
    FakeClock clock;
    // The fault, error and empty text come straight back, with no time spent waiting.
    CaptureResult r = runCapture(sys, clock);
    EXPECT_EQ(r.fault, CaptureFault::NoAccess);
    EXPECT_EQ(r.error, "grab: Accessibility permission is missing");
    EXPECT_EQ(r.capture.text, "");
    EXPECT_EQ(captureNotice(r), "no-access");
    EXPECT_EQ(clock.elapsed, 0ms);
}

TEST(Capture, AppTablesMatchIdentifiersExactly) {
    EXPECT_TRUE(isCopyRouteApp("com.google.Chrome"));
    EXPECT_TRUE(isCopyRouteApp("notion.id"));
    // A differently cased identifier does not match; a shorter prefix of a listed one (checked
    // below) does not match either.
    EXPECT_FALSE(isCopyRouteApp("com.google.chrome"));
    EXPECT_TRUE(isPrivateApp("com.1password.1password"));
    EXPECT_FALSE(isPrivateApp("com.1password"));
}
