// One baresip process of a loopback test: its own config folder (config, accounts, a module
// folder of links), its standard input a pipe for commands, its log in a file. The test thread
// makes, drives and stops it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace loopback {

struct InstanceSetup {
    std::string name;                  // SIP user and folder name
    std::filesystem::path folder;      // made by the instance
    std::filesystem::path source;      // the WAV played as this side's audio (16 kHz mono)
    std::string codec;                 // audio_codecs of the account
    std::vector<std::string> modules;  // further modules of baresip's (file names)
    std::map<std::string, std::filesystem::path> ownModules;  // file name -> built module
    std::map<std::string, std::string> settings;              // further config lines
    std::map<std::string, std::string> environment;           // added to the process environment
};

class BaresipInstance {
  public:
    explicit BaresipInstance(InstanceSetup setup);
    ~BaresipInstance();  // quits (or kills) the process if it still runs
    BaresipInstance(const BaresipInstance&) = delete;
    BaresipInstance& operator=(const BaresipInstance&) = delete;

    uint16_t sipPort() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string uri() const;
    const std::filesystem::path& folder() const { return setup_.folder; }

    void command(const std::string& line);  // e.g. "/dial sip:…", "/hangup"
    std::string log() const;
    // Waits until the log holds `text` `count` times; false after `timeout`.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout,
                    size_t count = 1) const;
    // Sends /quit and waits for the process to exit; false if it had to be killed or ended by a
    // signal (a crash).
    bool quit(std::chrono::milliseconds timeout);

  private:
    InstanceSetup setup_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int commands_ = -1;
};

// Where baresip and its modules are, or "" without baresip on this machine.
std::string baresipExecutable();
std::filesystem::path baresipModuleFolder();

// A UDP and TCP port on 127.0.0.1 whose next port is free too (baresip's TLS binds port + 1).
uint16_t freeSipPort();

}  // namespace loopback
