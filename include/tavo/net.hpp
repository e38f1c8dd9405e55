// layer: std
// Networking: IP and socket addresses with their parsers and text forms.
#pragma once

#include <tavo/net/ip.hpp>
#include <tavo/net/socket_addr.hpp>
