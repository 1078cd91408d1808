package test;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/** The simulated historical-data server as a child process; it ends when its stdin closes. */
final class SimServer implements AutoCloseable {
    private final Process process;
    final int port;

    private SimServer(Process process, int port) {
        this.process = process;
        this.port = port;
    }

    static SimServer start(String path) throws Exception {
        Process p = new ProcessBuilder(path).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.US_ASCII));
        CompletableFuture<String> firstLine = CompletableFuture.supplyAsync(() -> {
            try {
                return out.readLine();
            } catch (IOException e) {
                return null;
            }
        });
        String line;
        try {
            line = firstLine.get(Events.WAIT_SECONDS, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            line = null;
        }
        if (line == null || !line.startsWith("PORT ")) {
            p.destroyForcibly();
            throw new AssertionError("no \"PORT n\" line from " + path + " (got " + line + ")");
        }
        // Anything else it prints is passed on, so a full pipe never stalls it.
        Thread drain = new Thread(() -> {
            try {
                for (String l; (l = out.readLine()) != null;) {
                    System.out.println("server: " + l);
                }
            } catch (IOException ignored) {
                // the server is gone
            }
        }, "sim-server-output");
        drain.setDaemon(true);
        drain.start();
        return new SimServer(p, Integer.parseInt(line.substring(5).trim()));
    }

    @Override
    public void close() {
        try {
            process.getOutputStream().close();
        } catch (IOException ignored) {
            // already gone
        }
        try {
            if (process.waitFor(Events.WAIT_SECONDS, TimeUnit.SECONDS)) {
                return;
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        process.destroyForcibly();
    }
}
