#pragma once
// CDevSocket: the TCP connection of a device, bound to the window loop: the
// loop watches its descriptor and the readiness reaches the socket's own
// message window, which turns it into the four socket events of its owner.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/comm/TcpSocket.h"
#include "platform/win/Window.h"

// The socket events of a device, in this slot order; `error` is 0 or the
// socket error number (Windows numbering, 10000 + n).
class CDevSocketOwner {
 public:
  virtual ~CDevSocketOwner() = default;
  virtual void OnConnect(int error) = 0;
  virtual void OnSend(int error) = 0;
  virtual void OnReceive(int error) = 0;
  virtual void OnClose(int error) = 0;
};

class CDevSocket : public platform::win::Window, private platform::comm::SocketEvents {
 public:
  // Readiness message of the descriptor watch.
  static constexpr unsigned WM_SOCKETREADY = platform::win::WM_USER + 480;

  explicit CDevSocket(CDevSocketOwner* owner);
  ~CDevSocket() override;

  // Starts connecting; 0 when under way (the end comes as OnConnect), else
  // the socket error number.
  int Connect(const std::string& address, std::uint16_t port);
  bool IsConnected() const { return m_socket.isConnected(); }
  bool IsOpen() const { return m_socket.isOpen(); }
  // What has arrived, up to capacity: the count, 0 when none, -1 on error.
  long Receive(void* buffer, std::size_t capacity);
  // Sends or queues (bounded, also before the connection is made); the
  // count accepted.
  std::size_t Send(const void* data, std::size_t size);
  std::size_t Queued() const { return m_socket.queuedOutput(); }
  // Orderly close that never blocks: what is queued goes as far as the line
  // takes it now, arriving bytes are drained (bounded), then closed.
  void Close();
  int LastError() const { return platform::comm::winsockError(m_socket.lastError()); }
  std::string LastErrorText() const { return m_socket.lastErrorText(); }

 private:
  void onConnect(int error) override;
  void onSend(int error) override;
  void onReceive(int error) override;
  void onClose(int error) override;
  void Rewatch();
  platform::win::LResult OnReady(platform::win::Message& m);

  CDevSocketOwner* m_pOwner;
  platform::comm::TcpSocket m_socket;
  int m_nWatch = 0;
  int m_nWatchFd = -1;
  unsigned m_nWatchEvents = 0;
};
