#pragma once
// CDevSocket: the TCP connection of a device, a socket bound to the window
// loop whose events reach the device with the socket error numbers of the
// device layer (Windows numbering).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/comm/LoopSocket.h"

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

// The socket's window also carries the device's reconnection timer.
class CDevSocket : public platform::comm::LoopSocket {
 public:
  explicit CDevSocket(CDevSocketOwner* owner) : m_events(owner) { setEvents(&m_events); }

  // Starts connecting (a host name is looked up without holding up the
  // loop); 0 when under way (the end comes as OnConnect), else the socket
  // error number.
  int Connect(const std::string& address, std::uint16_t port) {
    return platform::comm::winsockError(connect(address, port));
  }
  bool IsConnected() const { return isConnected(); }
  bool IsOpen() const { return isOpen(); }
  // What has arrived, up to capacity: the count, 0 when none, -1 on error.
  long Receive(void* buffer, std::size_t capacity) { return receive(buffer, capacity); }
  // Sends or queues (bounded, also before the connection is made); the
  // count accepted.
  std::size_t Send(const void* data, std::size_t size) { return send(data, size); }
  std::size_t Queued() const { return queuedOutput(); }
  // Orderly close that never blocks: what is queued goes as far as the line
  // takes it now, arriving bytes are drained (bounded), then closed.
  void Close() { close(); }
  int LastError() const { return platform::comm::winsockError(lastError()); }
  std::string LastErrorText() const { return lastErrorText(); }
  // The last attempt failed because no socket could be made.
  bool CreateFailed() const { return createFailed(); }

 private:
  // The socket's events, passed on with their error numbers translated.
  class Events : public platform::comm::SocketEvents {
   public:
    explicit Events(CDevSocketOwner* owner) : m_pOwner(owner) {}
    void onConnect(int error) override { m_pOwner->OnConnect(platform::comm::winsockError(error)); }
    void onSend(int error) override { m_pOwner->OnSend(platform::comm::winsockError(error)); }
    void onReceive(int error) override { m_pOwner->OnReceive(platform::comm::winsockError(error)); }
    void onClose(int error) override { m_pOwner->OnClose(platform::comm::winsockError(error)); }

   private:
    CDevSocketOwner* m_pOwner;
  };
  Events m_events;
};
