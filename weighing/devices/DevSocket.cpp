/*
 * Runs one TCP connection on the window loop and hands its events to the owner with Windows socket
 * error numbers. The loop watches the descriptor and reports with WM_SOCKETREADY, OnReady lets the
 * socket write and read, and the socket's callbacks pass the outcome to the owner. Connect, Send,
 * Close and OnReady each call Rewatch, so that the watch follows the descriptor and the need to
 * write.
 */
#include "weighing/devices/DevSocket.h"

#include "platform/win/Loop.h"

namespace win = platform::win;
namespace comm = platform::comm;

CDevSocket::CDevSocket(CDevSocketOwner* owner) : m_pOwner(owner), m_socket(this) {
  win::MessageMap<CDevSocket>(this).on(WM_SOCKETREADY, &CDevSocket::OnReady);
  // Without a loop no window is made, and Rewatch then does nothing.
  if (win::Loop::currentOrNull()) create("HalvikDevSocket", "", 0, {}, nullptr);
}

CDevSocket::~CDevSocket() {
  Close();
  destroy();
}

int CDevSocket::Connect(const std::string& address, std::uint16_t port) {
  int error = m_socket.connect(address, port);
  Rewatch();
  return comm::winsockError(error);
}

long CDevSocket::Receive(void* buffer, std::size_t capacity) { return m_socket.receive(buffer, capacity); }

std::size_t CDevSocket::Send(const void* data, std::size_t size) {
  std::size_t n = m_socket.send(data, size);
  Rewatch();
  return n;
}

void CDevSocket::Close() {
  m_socket.close();
  Rewatch();
}

void CDevSocket::Rewatch() {
  win::Loop* loop = win::Loop::currentOrNull();
  if (!loop || !alive()) return;
  int fd = m_socket.fd();
  unsigned events = win::WATCH_READ | (m_socket.wantsWrite() ? win::WATCH_WRITE : 0u);
  // A new descriptor needs a new watch; on the same one only the event mask changes, as when
  // output starts or stops waiting.
  if (fd != m_nWatchFd) {
    if (m_nWatch) loop->unwatch(m_nWatch);
    m_nWatch = 0;
    m_nWatchFd = fd;
    if (fd >= 0) m_nWatch = loop->watch(fd, events, handle(), WM_SOCKETREADY);
    m_nWatchEvents = events;
  } else if (m_nWatch && events != m_nWatchEvents) {
    loop->changeWatch(m_nWatch, events);
    m_nWatchEvents = events;
  }
}

win::LResult CDevSocket::OnReady(win::Message& m) {
  if (static_cast<int>(m.wParam) != m_socket.fd()) return 0;  // a descriptor of an earlier connection
  unsigned ready = static_cast<unsigned>(m.lParam);
  if (ready & win::WATCH_WRITE) m_socket.handleWritable();
  // The write step may have closed the socket, so isOpen is asked before reading.
  if ((ready & (win::WATCH_READ | win::WATCH_ERROR | win::WATCH_HANGUP)) && m_socket.isOpen())
    m_socket.handleReadable();
  Rewatch();
  return 0;
}

void CDevSocket::onConnect(int error) { m_pOwner->OnConnect(comm::winsockError(error)); }
void CDevSocket::onSend(int error) { m_pOwner->OnSend(comm::winsockError(error)); }
void CDevSocket::onReceive(int error) { m_pOwner->OnReceive(comm::winsockError(error)); }
void CDevSocket::onClose(int error) { m_pOwner->OnClose(comm::winsockError(error)); }
