#pragma once
#include <memory>
#include <string>

#include "platform/win/Backend.h"

// The header weight display over two simulated scales, one of them filling;
// with a screenshot file, saves a picture after a few seconds and ends.
int RunHeaderDemo(std::unique_ptr<platform::win::Backend> backend, const std::string& screenshot);
