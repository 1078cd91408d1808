package test;

import java.util.Objects;

/** Assertions and a runner that keeps going after a failed case. */
final class Check {
    interface Body {
        void run() throws Exception;
    }

    private static int failures;

    private Check() {
    }

    static void that(boolean ok, String what) {
        if (!ok) {
            throw new AssertionError(what);
        }
    }

    static void equal(Object expected, Object actual, String what) {
        if (!Objects.equals(expected, actual)) {
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
    }

    static void run(String name, Body body) {
        try {
            body.run();
            System.out.println("ok     " + name);
        } catch (Throwable t) {
            failures++;
            System.out.println("FAILED " + name + ": " + t);
            t.printStackTrace(System.out);
        }
    }

    static int failures() {
        return failures;
    }

    /** Ends the JVM with the verdict; every test scenario but main-returns ends here. */
    static void exitWithVerdict() {
        System.out.println(failures == 0 ? "all cases passed" : failures + " case(s) FAILED");
        System.out.flush();
        System.exit(failures == 0 ? 0 : 1);
    }
}
