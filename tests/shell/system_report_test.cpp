// The system report in the diagnostic log: its sections as a profile text
// file, the devices read from a sysfs tree and an ALSA card list, this
// process and its threads, and the video source opened.

#include "app/shell/system_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/diag_log.h"
#include "core/profile_text.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;

// A sysfs USB folder with a hub's interface, a root hub and two devices.
void MakeUsbTree(const test::TempDir& dir) {
    // Each row becomes a folder under usb/. A row with an empty vendor, the interface folder
    // 1-1:1.0, gets no files. An empty maker gets no manufacturer file.
    const struct {
        const char* port;
        const char* vendor;
        const char* product;
        const char* maker;
        const char* name;
    } entries[] = {
        {"usb1", "1d6b", "0002", "Linux Foundation", "xHCI Host Controller"},
        {"1-2", "054c", "0024", "Sony", "DCR-TRV900"},
        {"1-1", "046d", "0825", "", "Webcam C270"},
        {"1-1:1.0", "", "", "", ""},
    };
    for (const auto& e : entries) {
        const std::string folder = dir / ("usb/" + std::string(e.port));
        // The folder path is quoted because it goes through the shell; -p also creates the usb/
        // parent on the first row.
        ASSERT_EQ(::system(("mkdir -p " + Quote(folder)).c_str()), 0);
        if (*e.vendor == 0) continue;
        test::WriteFileText(folder + "/idVendor", std::string(e.vendor) + "\n");
        test::WriteFileText(folder + "/idProduct", std::string(e.product) + "\n");
        // Without a manufacturer file the listed name is the product alone ("Webcam C270"); with
        // one it is maker and product joined by a space ("Sony DCR-TRV900").
        if (*e.maker) test::WriteFileText(folder + "/manufacturer", std::string(e.maker) + "\n");
        test::WriteFileText(folder + "/product", std::string(e.name) + "\n");
    }
}

// Each test gets its own temporary folder and an empty log file, with diagnostic logging pointed
// at that file. TearDown passes empty paths to turn logging off again for later tests.
class SystemReport : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = dir_ / "dvdlog.txt";
        test::WriteFileText(log_, "");
        InitDiagLog(dir_.Path(), log_);
        ASSERT_TRUE(LogEnabled());
    }
    void TearDown() override { InitDiagLog("", ""); }
    // Reads the log as a profile text file; "(missing)" marks a section or key the report did not
    // write.
    std::string Value(const std::string& section, const std::string& key) {
        return ReadProfileString(log_, section, key, "(missing)");
    }
    test::TempDir dir_;
    std::string log_;
};

TEST_F(SystemReport, DevicesAreReadFromSysfsAndTheAlsaCardList) {
    MakeUsbTree(dir_);
    const auto usb = ListUsbDevices(dir_ / "usb");
    // Of the four folders only two count: the root hub usb1 and the interface folder are left out.
    ASSERT_EQ(usb.size(), 2u);
    // Port 1-1 comes first although its folder was made after 1-2.
    EXPECT_EQ(usb[0].port, "1-1");
    // The id is vendor and product joined by a colon.
    EXPECT_EQ(usb[0].id, "046d:0825");
    EXPECT_EQ(usb[0].name, "Webcam C270");
    EXPECT_EQ(usb[1].name, "Sony DCR-TRV900");
    EXPECT_TRUE(ListUsbDevices(dir_ / "no-such-folder").empty());

    test::WriteFileText(dir_ / "cards",
                        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                        "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                        " 1 [Device         ]: USB-Audio - USB Audio Device\n"
                        "                      C-Media USB Audio Device at usb-0000:00:14.0-2, full speed\n");
    EXPECT_EQ(ListSoundCards(dir_ / "cards"),
              (std::vector<std::string>{"0: HDA-Intel - HDA Intel PCH", "1: USB-Audio - USB Audio Device"}));
    EXPECT_TRUE(ListSoundCards(dir_ / "no-such-file").empty());
}

TEST_F(SystemReport, TheReportHoldsEverySection) {
    // A thread of its own that the process section must list by name.
    std::atomic<bool> stop = false;
    // The thread names itself, and the 20 ms sleep gives it time to do so before the facts are
    // gathered.
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "reportworker");
        while (!stop) ::usleep(1000);
    });
    ::usleep(20000);
    SystemFacts facts = GatherSystemFacts(dir_.Path());
    stop = true;
    worker.join();
    MakeUsbTree(dir_);
    // The devices, cards and recorders are replaced with fixed values so that the report's
    // sections can be checked exactly.
    facts.usb = ListUsbDevices(dir_ / "usb");
    facts.soundCards = {"0: HDA-Intel - HDA Intel PCH"};
    facts.recorders = {"LUMIVALE SIMULATED DVDRW 1.0"};
    WriteSystemReport(facts, "9.9");

    EXPECT_EQ(Value("USB1", "ID"), "046d:0825");
    EXPECT_EQ(Value("USB2", "Name"), "Sony DCR-TRV900");
    // Sections are numbered from 1, one per device, so USB3 is absent with two devices.
    EXPECT_EQ(Value("USB3", "Name"), "(missing)");
    EXPECT_EQ(Value("Burner1", "Name"), "LUMIVALE SIMULATED DVDRW 1.0");
    EXPECT_EQ(Value("Process", "Pid"), std::to_string(::getpid()));
    EXPECT_EQ(Value("Process", "Name"), facts.process.name);
    EXPECT_FALSE(facts.process.name.empty());
    const int threads = ReadProfileInt(log_, "Process", "Threads", 0);
    // At least the main thread and the worker. Each thread gets its own numbered ProcessN section
    // whose Thread value ends with the thread's name.
    ASSERT_GE(threads, 2);
    bool workerListed = false;
    for (int i = 1; i <= threads; ++i)
        workerListed |= Value("Process" + std::to_string(i), "Thread").ends_with(" reportworker");
    EXPECT_TRUE(workerListed);
    EXPECT_EQ(Value("AUDIO", "Cards"), "1");
    EXPECT_EQ(Value("AUDIO", "Card1"), "0: HDA-Intel - HDA Intel PCH");
    EXPECT_EQ(Value("Lumivale", "Version"), "9.9");
    EXPECT_NE(Value("System", "CPU"), "(missing)");
}

TEST_F(SystemReport, TheOpenedVideoAndItsSound) {
    // ffmpeg makes a two-second 320x240, 25 fps MPEG-4 video with mono 44.1 kHz 16-bit PCM sound.
    const std::string video = dir_ / "clip.mkv";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:d=2 -f lavfi -i "
                        "sine=f=440:d=2:sample_rate=44100 -ac 1 -c:v mpeg4 -c:a pcm_s16le " + Quote(video))
                  .status,
              0);
    ReportOpenedVideo(video);
    EXPECT_EQ(Value("VIDEO", "File"), video);
    const std::string info = Value("VIDEO", "Info");
    EXPECT_NE(info.find("320x240"), std::string::npos) << info;
    EXPECT_NE(info.find("25.000 fps"), std::string::npos) << info;
    const std::string sound = Value("AUDIO", "AUD1");
    EXPECT_TRUE(sound.starts_with("T=1 S=")) << sound;  // PCM
    EXPECT_NE(Value("AUDIO", "samplesize"), "0");
    EXPECT_NE(Value("AUDIO", "Codec").find("pcm_s16le, 1 channels"), std::string::npos) << Value("AUDIO", "Codec");

    // With logging off nothing is opened or written.
    InitDiagLog("", "");
    // The log is captured after logging is turned off, so any write by the two calls below would
    // change it.
    const std::string before = test::ReadFileText(log_);
    ReportOpenedVideo(dir_ / "no-such-file.avi");
    WriteSystemReport(GatherSystemFacts(dir_.Path()), "1");
    EXPECT_EQ(test::ReadFileText(log_), before);
}

}  // namespace
}  // namespace lumivale
