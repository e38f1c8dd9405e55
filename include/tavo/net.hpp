// layer: std
/// \file
/// \brief Networking: IP and socket addresses with their parsers and text forms, name lookup, TCP
/// and UDP sockets, local sockets (`tavo::net::local`).
///
/// - tavo/net/ip.hpp: `Ipv4Addr`, `Ipv6Addr`, `IpAddr`, `AddrParseError`;
/// - tavo/net/socket_addr.hpp: `SocketAddrV4`, `SocketAddrV6`, `SocketAddr`;
/// - tavo/net/lookup.hpp: `LookupHost`, `to_socket_addrs`, `ToSocketAddrs`;
/// - tavo/net/tcp.hpp: `TcpStream`, `TcpListener`;
/// - tavo/net/udp.hpp: `UdpSocket`;
/// - tavo/net/local.hpp: `local::UnixStream`, `local::UnixListener`, `local::UnixDatagram`.
///
/// Example (examples/doc/net_tcp.cpp; each header above shows its own):
/// \include net_tcp.cpp
#pragma once

#include <tavo/net/ip.hpp>
#include <tavo/net/local.hpp>
#include <tavo/net/lookup.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/net/udp.hpp>
