#pragma once

#include <QCoreApplication>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

namespace support {

// A QCoreApplication for a GoogleTest program whose work reaches it through the event loop
// (workers' results, queued calls). Registered once per program:
//   const auto* const g_app = ::testing::AddGlobalTestEnvironment(
//       new support::CoreApplicationEnvironment("test_name"));
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    explicit CoreApplicationEnvironment(std::string name)
        : m_name(std::move(name)) {}
    void SetUp() override {
        // Qt keeps both for the application's life: members of this environment, which
        // outlives it.
        m_argv = {m_name.data(), nullptr};
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv.data());
    }
    void TearDown() override { m_application.reset(); }

private:
    std::string m_name;
    int m_argc = 1;
    std::array<char*, 2> m_argv{};
    std::unique_ptr<QCoreApplication> m_application;
};

} // namespace support
