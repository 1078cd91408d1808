package test;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;

/**
 * Runs a scenario in a JVM of its own, for what ends a process: QumleDestory,
 * and main returning. The child gets this JVM's options and class path.
 */
final class ChildJvm {
    static final long EXIT_SECONDS = 30;

    final int exitStatus;
    final String output;
    // When this JVM read each distinct line first, and when it saw the child end.
    private final Map<String, Long> lineNanos;
    private final long exitNanos;

    private ChildJvm(int exitStatus, String output, Map<String, Long> lineNanos, long exitNanos) {
        this.exitStatus = exitStatus;
        this.output = output;
        this.lineNanos = lineNanos;
        this.exitNanos = exitNanos;
    }

    /** Milliseconds from the child's first line equal to line until it ended, or -1 without such a line. */
    long millisFromLineToExit(String line) {
        Long seen = lineNanos.get(line);
        return seen == null ? -1 : TimeUnit.NANOSECONDS.toMillis(exitNanos - seen);
    }

    static ChildJvm run(String mainClass, String... args) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(ManagementFactory.getRuntimeMXBean().getInputArguments());
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(mainClass);
        command.addAll(List.of(args));
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        StringBuilder output = new StringBuilder();
        Map<String, Long> lineNanos = new ConcurrentHashMap<>();
        Thread reader = new Thread(() -> {
            try (BufferedReader r = new BufferedReader(
                    new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
                for (String l; (l = r.readLine()) != null;) {
                    lineNanos.putIfAbsent(l, System.nanoTime());
                    System.out.println("child: " + l);
                    synchronized (output) {
                        output.append(l).append('\n');
                    }
                }
            } catch (IOException ignored) {
                // the child is gone
            }
        }, "child-output");
        reader.setDaemon(true);
        reader.start();
        if (!p.waitFor(EXIT_SECONDS, TimeUnit.SECONDS)) {
            p.destroyForcibly().waitFor();
            throw new AssertionError("the child JVM did not end within " + EXIT_SECONDS + " s");
        }
        long exitNanos = System.nanoTime();
        reader.join(TimeUnit.SECONDS.toMillis(Events.WAIT_SECONDS));
        synchronized (output) {
            return new ChildJvm(p.exitValue(), output.toString(), lineNanos, exitNanos);
        }
    }
}
