// A stand-in for the game: it reads its own arguments ("--qm-…", taken in order) among those the launcher
// builds, and does what they say. Output is written as raw bytes, so that the tests decide the encoding.
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

public class TinyGame {
    static final PrintStream OUT = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
    static final PrintStream ERR = new PrintStream(new FileOutputStream(FileDescriptor.err), true, StandardCharsets.UTF_8);

    static String value(String arg) { return arg.substring(arg.indexOf('=') + 1); }

    public static void main(String[] args) throws Exception {
        OUT.println("READY " + ProcessHandle.current().pid());
        for (String arg : args) OUT.println("ARG " + arg);
        for (String arg : args) {
            if (arg.startsWith("--qm-lines=")) {
                int n = Integer.parseInt(value(arg));
                for (int i = 1; i <= n; i++) OUT.println("line " + i);
            } else if (arg.equals("--qm-format")) {
                OUT.println("§aЗелёный §lжирный§r текст");
                // "Привет" in Windows-1251: not UTF-8.
                OUT.write(new byte[] {'c', 'p', ':', (byte) 0xCF, (byte) 0xF0, (byte) 0xE8, (byte) 0xE2, (byte) 0xE5, (byte) 0xF2, '\n'});
                OUT.flush();
            } else if (arg.equals("--qm-crlf")) {
                OUT.print("windows line\r\n");
                OUT.flush();
            } else if (arg.equals("--qm-hidden")) {
                OUT.println("[authlib-injector] hooking");
                OUT.println("GET https://example.test/launcher/yggdrasil/session");
                OUT.println("visible [AUTHLIB-INJECTOR] in capitals");
            } else if (arg.equals("--qm-stderr")) {
                ERR.println("warning from the game");
                ERR.println("");
            } else if (arg.equals("--qm-fds")) {
                java.io.File[] fds = new java.io.File("/proc/self/fd").listFiles();
                if (fds != null) {
                    for (java.io.File fd : fds) {
                        try {
                            OUT.println("FD " + java.nio.file.Files.readSymbolicLink(fd.toPath()));
                        } catch (IOException e) {
                            // closed meanwhile
                        }
                    }
                }
            } else if (arg.equals("--qm-env")) {
                OUT.println("PATH=" + System.getenv("PATH"));
            } else if (arg.equals("--qm-child")) {
                Process child = new ProcessBuilder("sleep", "600").inheritIO().start();
                OUT.println("CHILD " + child.pid());
            } else if (arg.startsWith("--qm-sleep=")) {
                Thread.sleep(Long.parseLong(value(arg)));
            } else if (arg.equals("--qm-stdin")) {
                // Waits until its standard input ends.
                while (System.in.read() >= 0) {
                }
            } else if (arg.equals("--qm-tail")) {
                OUT.print("tail without line feed\r");
                OUT.flush();
            } else if (arg.startsWith("--qm-ticks=")) {
                // A line a second, as a running game logs them: levels, colour codes and Cyrillic.
                int n = Integer.parseInt(value(arg));
                for (int i = 1; i <= n; i++) {
                    OUT.println("[Server thread/INFO]: §bМир§r живёт, такт §e" + i);
                    if (i % 5 == 0) OUT.println("[Server thread/WARN]: Такт " + i + " занял больше 50 мс");
                    Thread.sleep(1000);
                }
            } else if (arg.startsWith("--qm-exit=")) {
                System.exit(Integer.parseInt(value(arg)));
            } else if (arg.equals("--qm-throw")) {
                throw new IllegalStateException("the tiny game crashed");
            }
        }
    }
}
