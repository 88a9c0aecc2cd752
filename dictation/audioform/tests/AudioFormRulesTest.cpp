// The dictation window's widget-free rules: buttons per task, texts, the cut question and the keys.
#include "dictation/audioform/AudioFormRules.h"

#include <gtest/gtest.h>

#include <Qt>

namespace {

// Each case feeds one TAudioButtonInput to AudioButtonState and checks every flag of the result.
// Across the cases, Record is expected only for RECORD tasks. Details is off only for PLAYBACK.
// Load is off for CORRECT and for the unknown kind. A kind outside the four named ones expects
// Step and Transmit on, Play off and an empty caption.
TEST(AudioFormRules, ButtonsPerTask) {
    // What the state should hold for a case; caption is Latin-1 text compared after
    // QString::fromLatin1, and the leading & in it marks the keyboard accelerator.
    struct Expected {
        bool record, play, step, load, details, transmit;
        const char *caption;
    };
    // The name labels the case in every failure message, since the loop runs all cases in one
    // test.
    struct Case {
        const char *name;
        TAudioButtonInput in;
        Expected want;
    };
    // The RECORD and IMPORT cases show Transmit needs both sound in the file and a non-empty lab
    // reference: "record, empty lab ref" and "import, a file without sound" each drop one of them
    // and expect Transmit and Step off. The CORRECT cases need changed text and no holder:
    // TextDiffers false or HeldBy true turns Transmit off.
    const Case cases[] = {
        {"record, nothing yet",
         {.TaskKind = "RECORD",
          .FileExists = false,
          .HoldsSound = false,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = true,
          .play = false,
          .step = false,
          .load = true,
          .details = true,
          .transmit = false,
          .caption = "&Transmit (F3)"}},
        {"record, file and lab ref",
         {.TaskKind = "RECORD",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = true,
          .play = true,
          .step = true,
          .load = true,
          .details = true,
          .transmit = true,
          .caption = "&Transmit (F3)"}},
        {"record, empty lab ref",
         {.TaskKind = "RECORD",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = true,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = true,
          .play = true,
          .step = false,
          .load = true,
          .details = true,
          .transmit = false,
          .caption = "&Transmit (F3)"}},
        {"record, only the empty recording",
         {.TaskKind = "RECORD",
          .FileExists = true,
          .HoldsSound = false,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = true,
          .play = true,
          .step = false,
          .load = true,
          .details = true,
          .transmit = false,
          .caption = "&Transmit (F3)"}},
        {"import, a file without sound",
         {.TaskKind = "IMPORT",
          .FileExists = true,
          .HoldsSound = false,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = false,
          .play = true,
          .step = false,
          .load = true,
          .details = true,
          .transmit = false,
          .caption = "&Transmit (F3)"}},
        {"import",
         {.TaskKind = "IMPORT",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = false,
          .play = true,
          .step = true,
          .load = true,
          .details = true,
          .transmit = true,
          .caption = "&Transmit (F3)"}},
        {"correct, typed",
         {.TaskKind = "CORRECT",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = true,
          .ReceivedEmpty = false,
          .HeldBy = false},
         {.record = false,
          .play = true,
          .step = true,
          .load = false,
          .details = true,
          .transmit = true,
          .caption = "&Correct"}},
        {"correct, held by",
         {.TaskKind = "CORRECT",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = true,
          .ReceivedEmpty = false,
          .HeldBy = true},
         {.record = false,
          .play = true,
          .step = true,
          .load = false,
          .details = true,
          .transmit = false,
          .caption = "&Correct"}},
        {"correct, unchanged",
         {.TaskKind = "CORRECT",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = false,
          .ReceivedEmpty = false,
          .HeldBy = false},
         {.record = false,
          .play = true,
          .step = true,
          .load = false,
          .details = true,
          .transmit = false,
          .caption = "&Correct"}},
        {"playback",
         {.TaskKind = "PLAYBACK",
          .FileExists = true,
          .HoldsSound = true,
          .LabReferenceEmpty = false,
          .TextDiffers = true,
          .ReceivedEmpty = false,
          .HeldBy = false},
         {.record = false,
          .play = true,
          .step = true,
          .load = true,
          .details = false,
          .transmit = false,
          .caption = "&Correct"}},
        {"other",
         {.TaskKind = "REVIEW",
          .FileExists = false,
          .HoldsSound = false,
          .LabReferenceEmpty = true,
          .TextDiffers = false,
          .ReceivedEmpty = true,
          .HeldBy = false},
         {.record = false,
          .play = false,
          .step = true,
          .load = false,
          .details = true,
          .transmit = true,
          .caption = ""}},
    };
    // The test has no early exit, so one wrong flag still lets the other cases and flags report.
    for (const Case &c : cases) {
        const TAudioButtonState s = AudioButtonState(c.in);
        EXPECT_EQ(s.RecordEnabled, c.want.record) << c.name;
        EXPECT_EQ(s.PlayEnabled, c.want.play) << c.name;
        EXPECT_EQ(s.StepEnabled, c.want.step) << c.name;
        EXPECT_EQ(s.LoadEnabled, c.want.load) << c.name;
        EXPECT_EQ(s.DetailsEnabled, c.want.details) << c.name;
        EXPECT_EQ(s.TransmitEnabled, c.want.transmit) << c.name;
        EXPECT_EQ(s.TransmitCaption, QString::fromLatin1(c.want.caption)) << c.name;
        // No input here makes the text read-only, so every case expects TextEditable.
        EXPECT_TRUE(s.TextEditable) << c.name;
    }
}

// Worked values: 1234 ms of 60000 ms shows as 1.23 of 60.00 seconds. A 5 ms length shows 0.01, so
// the half-hundredth is rounded up rather than cut off.
TEST(AudioFormRules, Texts) {
    EXPECT_EQ(AudioPositionText(1234, 60000), "1.23 of 60.00 sec");
    EXPECT_EQ(AudioPositionText(0, 5), "0.00 of 0.01 sec");
    // The part of the last argument after the underscore, when it holds digits, is shown as date
    // and time. The optional fifth argument is added in square brackets.
    EXPECT_EQ(AudioFormCaption("R1", "P1", "Chest", "R1_1234543200"),
              "Quillory :R1 P1 Chest 18/10/2001 12:00");
    EXPECT_EQ(AudioFormCaption("R1", "P1", "Chest", "R1_1234543200", "Report A"),
              "Quillory :R1 P1 Chest 18/10/2001 12:00 [Report A]");
    // An empty tail, a non-numeric tail or no underscore at all each drop the date and leave only
    // the codes and the body part.
    EXPECT_EQ(AudioFormCaption("R1", "P1", "Chest", "R1_"), "Quillory :R1 P1 Chest");
    EXPECT_EQ(AudioFormCaption("R1", "P1", "Chest", "R1_xx"), "Quillory :R1 P1 Chest");
    EXPECT_EQ(AudioFormCaption("R1", "P1", "Chest", "nounderscore"), "Quillory :R1 P1 Chest");
    // The first name shrinks to its capital initial and the line ends in two spaces. With an empty
    // first name the whole line is empty, not only the initial.
    EXPECT_EQ(AudioDoctorLine("Dr", "john", "Smith"), "Dr J Smith  ");
    EXPECT_EQ(AudioDoctorLine("Dr", "", "Smith"), "");
}

// The seconds after the cut point are rounded, not truncated: 1400 and 600 ms both give 1, and
// 2500 ms gives 2. The singular is padded with a space, so "second " and "seconds" have the same
// length before the shared tail.
TEST(AudioFormRules, CutQuestion) {
    const QString tail = " after this point.\r\n\r\nDo you want to keep the remaining recording?";
    EXPECT_EQ(AudioCutQuestion(1400), "There are 1 second " + tail);
    EXPECT_EQ(AudioCutQuestion(600), "There are 1 second " + tail);
    EXPECT_EQ(AudioCutQuestion(2500), "There are 2 seconds" + tail);
}

// Only the two listed words block recognition; an empty context still allows it.
TEST(AudioFormRules, RecognitionContext) {
    EXPECT_TRUE(AudioContextAllowsRecognition("Histology"));
    EXPECT_TRUE(AudioContextAllowsRecognition(""));
    EXPECT_FALSE(AudioContextAllowsRecognition("no context"));
    EXPECT_FALSE(AudioContextAllowsRecognition("NONE"));
}

// Host text marks line ends with ']', which become '\n' for the editor. Text going back turns each
// '\n' into "\r\n".
TEST(AudioFormRules, LineBreaks) {
    EXPECT_EQ(AudioReceivedText("one]two]"), "one\ntwo\n");
    EXPECT_EQ(AudioCorrectedText("one\ntwo"), "one\r\ntwo");
    // Frame bytes and value marks never reach the host from typed text.
    EXPECT_EQ(AudioCorrectedText(QString::fromUtf8("a\xc3\xbd\x03z")), "ay?z");
}

// Each case starts from a fresh TAudioKeyCounter, so counts never carry between cases. Only the
// action returned by the last release is checked.
TEST(AudioFormRules, ShiftAndControlReleases) {
    using A = TAudioKeyCounter::Action;
    struct Case {
        const char *name;
        std::vector<int> keys;
        bool playing;
        A last;
    };
    // A Control release between two Shift releases keeps the pair, while a letter resets it. A
    // third Shift after a completed pair returns None, so the count starts over after each action.
    // An arrow gives Stop only while playing.
    const Case cases[] = {
        {"shift twice", {Qt::Key_Shift, Qt::Key_Shift}, false, A::PlayPause},
        {"shift ctrl shift", {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Shift}, false, A::PlayPause},
        {"shift A shift", {Qt::Key_Shift, Qt::Key_A, Qt::Key_Shift}, false, A::None},
        {"ctrl twice", {Qt::Key_Control, Qt::Key_Control}, false, A::StepBack},
        {"arrow while playing", {Qt::Key_Left}, true, A::Stop},
        {"arrow while stopped", {Qt::Key_Left}, false, A::None},
        {"shift thrice", {Qt::Key_Shift, Qt::Key_Shift, Qt::Key_Shift}, false, A::None},
    };
    for (const Case &c : cases) {
        TAudioKeyCounter keys;
        A last = A::None;
        for (int k : c.keys)
            last = keys.KeyUp(k, c.playing);
        EXPECT_EQ(last, c.last) << c.name;
    }
}

} // namespace
