// Command line: runs the vault server until SIGTERM or SIGINT.
//   main.ts --port N [--host ADDRESS] [--seed FILE]
// Prints the base address on stdout once it listens.
import { createVaultServer } from "./server.ts";

function usage(message: string): never {
  console.error(`vault-server: ${message}\nusage: vault-server --port N [--host ADDRESS] [--seed FILE]`);
  process.exit(2);
}

function parseArgs(argv: string[]) {
  const options: { port: number; host: string; seed?: string } = { port: 0, host: "127.0.0.1" };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case "--port":
        if (!/^\d+$/.test(value ?? "")) usage("--port needs a number");
        options.port = Number(value);
        i++;
        break;
      case "--host":
        if (!value) usage("--host needs an address");
        options.host = value;
        i++;
        break;
      case "--seed":
        if (!value) usage("--seed needs a file");
        options.seed = value;
        i++;
        break;
      default:
        usage(`unknown argument ${argv[i]}`);
    }
  }
  return options;
}

const options = parseArgs(process.argv.slice(2));
const server = await createVaultServer(options);
console.log(server.url);

let stopping = false;
const stop = async () => {
  if (stopping) return;
  stopping = true;
  await server.close();
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
