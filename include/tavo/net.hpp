// layer: std
// Networking: IP and socket addresses with their parsers and text forms, name lookup, TCP and UDP
// sockets, local sockets (tavo::net::local).
#pragma once

#include <tavo/net/ip.hpp>
#include <tavo/net/local.hpp>
#include <tavo/net/lookup.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/net/udp.hpp>
