// velumo-service: the reference generation service. See --help and server/README.md.
#include "server/Service.h"
#include "server/ServiceConfig.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    const service::CommandLine line = service::parseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(service::usageText().c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "velumo-service: %s\n\n%s", line.error.c_str(), service::usageText().c_str());
        return 2;
    }
    service::ServiceConfigResult loaded = service::loadServiceConfig(line);
    if (!loaded.config) {
        std::fprintf(stderr, "velumo-service: %s\n", loaded.error.c_str());
        return 1;
    }
    if (const std::string lowered = service::fitConnectionsToDescriptors(*loaded.config); !lowered.empty()) {
        std::fprintf(stderr, "velumo-service: %s\n", lowered.c_str());
    }

    // SIGINT and SIGTERM stop the service through a thread of their own, never inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::GenerationService svc(*loaded.config, service::makeBackend(*loaded.config));
    if (svc.bind() < 0) {
        const bool inUse = svc.bindError() == "address in use";
        std::fprintf(stderr, "velumo-service: cannot listen on %s:%d: %s%s\n", loaded.config->host.c_str(),
                     loaded.config->port, svc.bindError().c_str(),
                     inUse
                         ? " (another program, perhaps an earlier velumo-service, listens on that port; stop "
                           "it or choose another port with --listen)"
                         : "");
        return 1;
    }
    std::printf("velumo-service: listening on %s (backend %s)\n", svc.ownAddress().c_str(),
                service::backendName(loaded.config->backend));
    std::fflush(stdout);

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        svc.stop();
    });
    const bool served = svc.run();
    if (waiter.joinable()) {
        // run() also ends when listening fails; wake the waiter so it can finish.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    if (const int left = svc.abandonedWork(); left > 0) {
        // Their clients have their 503; waiting for the work itself would outlast the grace period.
        std::fprintf(stderr, "velumo-service: stopped (%d generation(s) given up still running)\n", left);
        std::fflush(stderr);
        std::_Exit(0);
    }
    std::fprintf(stderr, "velumo-service: stopped\n");
    return served ? 0 : 1;
}
