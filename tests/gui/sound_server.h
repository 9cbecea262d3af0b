#pragma once
// A sound server of the test's own: a user-mode PulseAudio daemon in a
// temporary runtime folder with one null sink. What is played into the sink
// comes out of its monitor source, offered to programs as a microphone (a
// plain source over the monitor: sound programs leave monitors out of their
// input lists). Clients find it through PULSE_SERVER, set here, so started
// before the application connects to sound.

#include <QDir>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace lumivale::gui::test {

class CSoundServer {
public:
    static constexpr const char* kSink = "lumivale_test_sink";
    static constexpr const char* kMonitor = "lumivale_test_sink.monitor";
    static constexpr const char* kMicrophone = "lumivale_test_mic";

    explicit CSoundServer(const QString& folder) : folder_(folder) {}
    ~CSoundServer() { Stop(); }

    // True once the server answers.
    bool Start() {
        QDir().mkpath(folder_ + "/pulse");
        qputenv("XDG_RUNTIME_DIR", folder_.toUtf8());
        qputenv("PULSE_RUNTIME_PATH", (folder_ + "/pulse").toUtf8());
        qputenv("PULSE_STATE_PATH", (folder_ + "/pulse").toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + folder_ + "/pulse/native").toUtf8());
        // Quits by itself should the test die before stopping it.
        const QString command =
            QString("pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=30 "
                    "--log-target=file:%1/pulse.log "
                    "-L 'module-null-sink sink_name=%2 rate=48000 channels=2' "
                    "-L 'module-native-protocol-unix auth-anonymous=1' "
                    "-L 'module-remap-source source_name=%3 master=%4 "
                    "source_properties=device.description=Test_microphone' >/dev/null 2>&1")
                .arg(folder_, kSink, kMicrophone, kMonitor);
        if (std::system(command.toLocal8Bit().constData()) != 0) return false;
        for (int i = 0; i < 100; ++i) {
            if (std::system("pactl info >/dev/null 2>&1") == 0) {
                std::system((QString("pactl set-default-sink ") + kSink + " >/dev/null 2>&1").toLocal8Bit().constData());
                std::system((QString("pactl set-default-source ") + kMicrophone + " >/dev/null 2>&1").toLocal8Bit().constData());
                started_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void Stop() {
        if (!started_) return;
        std::system("pulseaudio --kill >/dev/null 2>&1");
        started_ = false;
    }

    QString LogFile() const { return folder_ + "/pulse.log"; }

private:
    QString folder_;
    bool started_ = false;
};

}  // namespace lumivale::gui::test
