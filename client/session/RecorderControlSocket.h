#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace halvex::client {

// The private channel through which `halvexctl mark`, `end` and `status` reach the user's running
// `halvexctl record`: a Unix socket in a folder only the user may enter (0700), under
// $XDG_RUNTIME_DIR, else /tmp/halvexctl-UID. One line in ("mark", "end", "status"), one line back.
class RecorderControlSocket {
public:
    // The socket's path for this user.
    static std::filesystem::path path();

    // Listens at path(), taking over a socket no recorder answers any more. Nothing when another
    // recorder is listening there or the socket cannot be made (`why` says which).
    static std::optional<RecorderControlSocket> listen(std::string& why);

    RecorderControlSocket(RecorderControlSocket&& other) noexcept;
    RecorderControlSocket& operator=(RecorderControlSocket&&) = delete;
    RecorderControlSocket(const RecorderControlSocket&) = delete;
    ~RecorderControlSocket();

    // Readable when a client is waiting.
    int descriptor() const { return listener_; }
    // Serves one waiting client: its command line goes to `answer`, whose text is sent back.
    // Never blocks for long: a client that sends nothing within a second is dropped.
    void serveOne(const std::function<std::string(const std::string& command)>& answer) const;

    // The client side: sends `command` to the running recorder and returns its answer. Throws
    // std::runtime_error when no recorder listens.
    static std::string send(const std::string& command);

private:
    RecorderControlSocket(int listener, std::filesystem::path path) : listener_(listener), path_(std::move(path)) {}

    int listener_ = -1;
    std::filesystem::path path_;
};

}  // namespace halvex::client
