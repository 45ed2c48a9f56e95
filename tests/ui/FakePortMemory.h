#pragma once

#include "form/FormView.h"

#include <string>

// The remembered port kept in the test instead of the user's settings file.
struct FakePortMemory : korvan::form::PortMemory {
    std::string rememberedPort() override { return remembered; }
    void rememberPort(const std::string& name) override { remembered = name; }
    std::string remembered;
};
